#pragma once
// The object layout every bound class shares: the C++ value lives out of line
// (so a drop on a foreign thread can leak it), beside a borrow flag and, for
// thread-bound classes, the owning thread.
#include <type_traits>
#include <utility>

#include "core/borrow.hpp"
#include "py/errors.hpp"

namespace kv::py {

// The record every bound type is registered with: its type object, and what
// each instance needs of it. Types and records live as long as the process.
struct ClassInfo {
  PyTypeObject* type;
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

template <class T>
void destroy_value(void* value) {
  delete static_cast<T*>(value);
}

// The record of a class with a C++ value type of its own.
template <class T>
struct Bound {
  static inline ClassInfo info{.type = nullptr, .unsendable_name = nullptr, .destroy = &destroy_value<T>};
};

// T's type object; null until it is built.
template <class T>
PyTypeObject* type_of() {
  return Bound<T>::info.type;
}

// The one allocation path of every bound class: a new instance of the
// record's type, bound to the calling thread, not borrowed, with no value yet.
Ref allocate(const ClassInfo& record);

// A new instance of the record's type owning `value`; the record's destroy must be T's.
template <class T>
Ref new_instance(const ClassInfo& record, T value) {
  Ref obj = allocate(record);
  as_object(obj.get())->value = new T(std::move(value));
  return obj;
}

// A new Python object of T's class owning `value`.
template <class T>
Ref wrap(T value) {
  return new_instance(Bound<T>::info, std::move(value));
}

// True when `o` is an instance of T's class.
template <class T>
bool is_instance(PyObject* o) {
  return type_of<T>() && PyObject_TypeCheck(o, type_of<T>());
}

// The value of an argument that must be an instance of T's class.
template <class T>
Object* instance(PyObject* o, const char* class_name) {
  if (!is_instance<T>(o)) raise_conversion(o, class_name);
  return as_object(o);
}

// RAII borrows of an object's value, shared (read) or exclusive (write); the
// receiver is taken before arguments are converted.
template <class T, bool Exclusive>
class Borrowed {
 public:
  using Value = std::conditional_t<Exclusive, T, const T>;
  explicit Borrowed(PyObject* self) : o_(as_object(self)) {
    check_thread(o_);
    if constexpr (Exclusive)
      o_->borrow.take_exclusive();
    else
      o_->borrow.take_shared();
  }
  ~Borrowed() {
    if constexpr (Exclusive)
      o_->borrow.release_exclusive();
    else
      o_->borrow.release_shared();
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  Value& operator*() const { return *static_cast<T*>(o_->value); }
  Value* operator->() const { return static_cast<T*>(o_->value); }

 private:
  Object* o_;
};

template <class T>
using SharedRef = Borrowed<T, false>;
template <class T>
using ExclusiveRef = Borrowed<T, true>;

// A copy of an object's value, taken under a shared borrow.
template <class T>
T value_of(PyObject* self) {
  SharedRef<T> r(self);
  return *r;
}

// A private copy of a value-class argument (taken under a shared borrow).
template <class T>
T copy_of(PyObject* o, const char* class_name) {
  instance<T>(o, class_name);
  return value_of<T>(o);
}

}  // namespace kv::py
