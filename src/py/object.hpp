#pragma once
// The object layout every bound class shares: the C++ value lives out of line
// (so a drop on a foreign thread can leak it), beside a borrow flag and, for
// thread-bound classes, the owning thread.
#include <utility>

#include "core/ctx.hpp"
#include "py/errors.hpp"

namespace kv::py {

struct ClassInfo {
  // Set for thread-bound classes: the type name used in the unsendable messages.
  const char* unsendable_name;
  void (*destroy)(void*);
};

struct Object {
  PyObject_HEAD
  void* value;
  const ClassInfo* info;
  unsigned long thread;
  BorrowFlag borrow;
};

inline Object* as_object(PyObject* o) { return reinterpret_cast<Object*>(o); }

[[noreturn]] void fail_unsendable(Object* o);
// Inline: every call into a thread-bound object passes here.
inline void check_thread(Object* o) {
  if (o->info->unsendable_name && o->thread != PyThread_get_thread_ident()) fail_unsendable(o);
}
void object_dealloc(PyObject* self);

// Class-wide data of a bound C++ type T: its type object and info.
template <class T>
struct Bound {
  static inline PyTypeObject* type = nullptr;
  static inline ClassInfo info{nullptr, [](void* p) { delete static_cast<T*>(p); }};
};

// A new Python object of T's type owning `value`, bound to the calling thread.
template <class T>
Ref wrap(T value) {
  PyTypeObject* tp = Bound<T>::type;
  allocfunc alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(tp, Py_tp_alloc));
  Ref obj = Ref::check(alloc(tp, 0));
  Object* o = as_object(obj.get());
  o->value = new T(std::move(value));
  o->info = &Bound<T>::info;
  o->thread = PyThread_get_thread_ident();
  new (&o->borrow) BorrowFlag();
  return obj;
}

// True when `o` is an instance of T's class.
template <class T>
bool is_instance(PyObject* o) {
  return Bound<T>::type && PyObject_TypeCheck(o, Bound<T>::type);
}

// The value of an argument that must be an instance of T's class.
template <class T>
Object* instance(PyObject* o, const char* class_name) {
  if (!is_instance<T>(o)) raise_conversion(o, class_name);
  return as_object(o);
}

// RAII borrows of an object's value; the receiver is taken before arguments are converted.
template <class T>
class SharedRef {
 public:
  explicit SharedRef(PyObject* self) : o_(as_object(self)) {
    check_thread(o_);
    o_->borrow.take_shared();
  }
  ~SharedRef() { o_->borrow.release_shared(); }
  SharedRef(const SharedRef&) = delete;
  SharedRef& operator=(const SharedRef&) = delete;
  const T& operator*() const { return *static_cast<T*>(o_->value); }
  const T* operator->() const { return static_cast<T*>(o_->value); }

 private:
  Object* o_;
};

template <class T>
class ExclusiveRef {
 public:
  explicit ExclusiveRef(PyObject* self) : o_(as_object(self)) {
    check_thread(o_);
    o_->borrow.take_exclusive();
  }
  ~ExclusiveRef() { o_->borrow.release_exclusive(); }
  ExclusiveRef(const ExclusiveRef&) = delete;
  ExclusiveRef& operator=(const ExclusiveRef&) = delete;
  T& operator*() const { return *static_cast<T*>(o_->value); }
  T* operator->() const { return static_cast<T*>(o_->value); }

 private:
  Object* o_;
};

// A private copy of a value-class argument (taken under a shared borrow).
template <class T>
T copy_of(PyObject* o, const char* class_name) {
  instance<T>(o, class_name);
  SharedRef<T> r(o);
  return *r;
}

}  // namespace kv::py
