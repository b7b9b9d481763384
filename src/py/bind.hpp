#pragma once
// Declarative binding of functions, methods, properties and slots. The entry
// points made here run a plain binding function through guarded(), so no C++
// exception crosses into Python. A text signature is rendered from the
// parameter names, which are written once.
#include <initializer_list>
#include <string>
#include <vector>

#include "py/args.hpp"
#include "py/object.hpp"
#include "py/signature.hpp"

namespace kv::py {

using MethodFn = Ref (*)(PyObject* self, const Args& a);
using NewFn = Ref (*)(PyTypeObject* type, const Args& a);
using GetFn = Ref (*)(PyObject* self);
// A setter is handed its property's name, the prefix of a refusal: "argument '<name>': ...".
using SetFn = void (*)(PyObject* self, PyObject* value, const char* name);

// The signature of a binding function. Its entry finds it by the function
// alone, so a function is bound under one name only: declare refuses another.
template <auto F>
struct SignatureOf {
  static inline Signature sig;
};

// What an entry hands the interpreter for a binding function's result, and on error.
template <class R>
struct EntryResult;
template <>
struct EntryResult<Ref> {
  static constexpr PyObject* on_error = nullptr;
  static PyObject* out(Ref r) { return r.release(); }
};
template <>
struct EntryResult<Py_ssize_t> {
  static constexpr Py_ssize_t on_error = -1;
  static Py_ssize_t out(Py_ssize_t n) { return n; }
};

// The C entry of a binding function with a slot's own parameters, e.g.
// Ref text(PyObject*) gives PyObject* Entry<&text>::call(PyObject*).
template <auto F>
struct Entry;
template <class R, class... A, R (*F)(A...)>
struct Entry<F> {
  static auto call(A... a) noexcept {
    return guarded(EntryResult<R>::on_error, [&] { return EntryResult<R>::out(F(a...)); });
  }
};

template <MethodFn F>
PyObject* method_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guarded_ref([&] { return F(self, Args(SignatureOf<F>::sig, args, nargs, kwnames)); });
}

template <NewFn F>
PyObject* new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return guarded_ref([&] { return F(type, Args(SignatureOf<F>::sig, args, kwargs)); });
}

template <GetFn G>
PyObject* getter_entry(PyObject* self, void*) noexcept {
  return guarded_ref([&] { return G(self); });
}

int refuse_delete();

// A property's closure is its name.
template <SetFn S>
int setter_entry(PyObject* self, PyObject* value, void* name) noexcept {
  if (!value) return refuse_delete();
  return guarded(-1, [&] {
    S(self, value, static_cast<const char*>(name));
    return 0;
  });
}

using FastcallFn = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
// ml_meth has the type of a plain method; METH_FASTCALL tells the interpreter the real one.
PyCFunction as_cfunction(FastcallFn fn);

template <MethodFn F>
PyMethodDef method_def(const char* name, Params params, Receiver receiver, int flags) {
  const char* doc = declare(SignatureOf<F>::sig, name, params, receiver);
  return PyMethodDef{name, as_cfunction(&method_entry<F>), METH_FASTCALL | METH_KEYWORDS | flags, doc};
}

// method<&fn>("head", {"count"}): text signature "head($self, count)".
template <MethodFn F>
PyMethodDef method(const char* name, Params params = {}) {
  return method_def<F>(name, params, Receiver::Self, 0);
}

// static_method<&fn>("from_bars", {"bars"}): text signature "from_bars(bars)".
template <MethodFn F>
PyMethodDef static_method(const char* name, Params params = {}) {
  return method_def<F>(name, params, Receiver::None, METH_STATIC);
}

// A module function: function<&fn>("f1", {"precision", "recall"}) reads "f1(precision, recall)".
template <MethodFn F>
PyMethodDef function(const char* name, Params params = {}) {
  return method_def<F>(name, params, Receiver::None, 0);
}

// A static method without parameters returning what a C++ factory makes: factory<&Sym::btc_usd>.
template <auto Make>
Ref factory(PyObject*, const Args&) {
  return wrap(Make());
}

template <GetFn G>
constexpr PyGetSetDef property(const char* name) {
  return PyGetSetDef{name, &getter_entry<G>, nullptr, nullptr, const_cast<char*>(name)};
}

template <GetFn G, SetFn S>
constexpr PyGetSetDef property(const char* name) {
  return PyGetSetDef{name, &getter_entry<G>, &setter_entry<S>, nullptr, const_cast<char*>(name)};
}

constexpr PyGetSetDef documented(PyGetSetDef def, const char* doc) {
  def.doc = doc;
  return def;
}

// The C function type of each slot the bindings fill (the unary slot types
// reprfunc, getiterfunc and iternextfunc are unaryfunc under other names).
template <int Slot>
constexpr auto slot_type_of() {
  if constexpr (Slot == Py_tp_new) return newfunc{};
  else if constexpr (Slot == Py_tp_dealloc) return destructor{};
  else if constexpr (Slot == Py_tp_richcompare) return richcmpfunc{};
  else if constexpr (Slot == Py_mp_subscript) return binaryfunc{};
  else if constexpr (Slot == Py_sq_length || Slot == Py_mp_length) return lenfunc{};
  else if constexpr (Slot == Py_tp_repr || Slot == Py_tp_str || Slot == Py_tp_iter || Slot == Py_tp_iternext ||
                     Slot == Py_nb_int)
    return unaryfunc{};
  else
    static_assert(Slot < 0, "add the slot's function type here");
}
template <int Slot>
using SlotType = decltype(slot_type_of<Slot>());

// A slot entry of the slot's own function type, checked when compiled.
template <int Slot>
PyType_Slot typed_slot(SlotType<Slot> fn) {
  return PyType_Slot{Slot, reinterpret_cast<void*>(fn)};
}

// Builds a heap type once: name ("kelvane_core.Ohlcv"), text signature as doc,
// methods, properties and slots. Not subclassable and immutable.
class TypeBuilder {
 public:
  // The class text signature is made from the constructor's parameters: "Ohlcv()".
  explicit TypeBuilder(const char* qualified_name);
  // A class text signature given as text ("(ctx)"); nullptr gives the type no doc.
  TypeBuilder(const char* qualified_name, const char* class_text_signature);
  TypeBuilder& methods(std::initializer_list<PyMethodDef> defs);
  TypeBuilder& methods(const std::vector<PyMethodDef>& defs);
  TypeBuilder& properties(std::initializer_list<PyGetSetDef> defs);
  TypeBuilder& properties(const std::vector<PyGetSetDef>& defs);
  // slot<Py_tp_repr, &text>(): the binding function, run guarded, fills the slot.
  template <int Slot, auto F>
  TypeBuilder& slot() {
    return slot(typed_slot<Slot>(&Entry<F>::call));
  }
  // slot(typed_slot<Py_tp_new>(&fn)): a C function of the slot's own type.
  TypeBuilder& slot(PyType_Slot s);
  // tp_new from a binding: Ctor(type, args) with the given parameters.
  template <NewFn F>
  TypeBuilder& constructor(Params params) {
    return constructor(&new_entry<F>, SignatureOf<F>::sig, params);
  }
  // tp_new from an entry that binds its arguments with `sig`, for classes
  // that share one entry and each have a signature of their own.
  TypeBuilder& constructor(newfunc entry, Signature& sig, Params params);
  // A type without a constructor: calling it raises "No constructor defined for <Name>".
  TypeBuilder& no_constructor();
  PyTypeObject* build();

 private:
  std::string qualified_name_;
  std::string short_name_;
  std::string doc_;
  bool doc_from_constructor_ = false;
  std::vector<PyMethodDef> methods_;
  std::vector<PyGetSetDef> properties_;
  std::vector<PyType_Slot> slots_;
  bool has_new_ = false;
};

// Builds the type and registers it in its record; every bound class goes through here.
PyTypeObject* register_type(TypeBuilder& b, ClassInfo& record);

template <class T>
PyTypeObject* finish_type(TypeBuilder& b, const char* unsendable_name = nullptr) {
  Bound<T>::info.unsendable_name = unsendable_name;
  return register_type(b, Bound<T>::info);
}

}  // namespace kv::py
