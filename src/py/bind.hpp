#pragma once
// Declarative binding of functions, methods, properties and slots. Every entry
// point goes through one of these wrappers, which bind the arguments and turn
// any C++ exception into the Python error, so none crosses into Python.
#include <initializer_list>
#include <string>
#include <vector>

#include "py/args.hpp"
#include "py/object.hpp"

namespace kv::py {

using MethodFn = Ref (*)(PyObject* self, const Args& a);
using NewFn = Ref (*)(PyTypeObject* type, const Args& a);
using GetFn = Ref (*)(PyObject* self);
using SetFn = void (*)(PyObject* self, PyObject* value);
using UnaryFn = Ref (*)(PyObject* self);
using BinaryFn = Ref (*)(PyObject* self, PyObject* other);
using LenFn = Py_ssize_t (*)(PyObject* self);

template <auto F>
struct SignatureOf {
  static inline Signature sig;
};

void fill_signature(Signature& sig, const char* function, std::initializer_list<const char*> params);
// "<text signature>\n--\n\n": the doc from which the interpreter reads __text_signature__.
const char* signature_doc(const char* text_signature);
// A copy of `text` that lives as long as the process (signatures keep raw pointers).
const char* lasting_text(const std::string& text);

template <MethodFn F>
PyObject* method_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  try {
    Args a(SignatureOf<F>::sig, args, nargs, kwnames);
    return F(self, a).release();
  } catch (...) {
    set_error_from_current_exception();
    return nullptr;
  }
}

// method<&fn>("head", "head($self, count)", {"count"})
template <MethodFn F>
PyMethodDef method(const char* name, const char* text_signature, std::initializer_list<const char*> params = {},
                   int extra_flags = 0) {
  fill_signature(SignatureOf<F>::sig, name, params);
  return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&method_entry<F>)),
                     METH_FASTCALL | METH_KEYWORDS | extra_flags, signature_doc(text_signature)};
}

template <MethodFn F>
PyMethodDef static_method(const char* name, const char* text_signature, std::initializer_list<const char*> params = {}) {
  return method<F>(name, text_signature, params, METH_STATIC);
}

template <NewFn F>
PyObject* new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  try {
    Args a(SignatureOf<F>::sig, args, kwargs);
    return F(type, a).release();
  } catch (...) {
    set_error_from_current_exception();
    return nullptr;
  }
}

template <GetFn G>
PyObject* getter_entry(PyObject* self, void*) {
  try {
    return G(self).release();
  } catch (...) {
    set_error_from_current_exception();
    return nullptr;
  }
}

int refuse_delete();

template <SetFn S>
int setter_entry(PyObject* self, PyObject* value, void*) {
  if (!value) return refuse_delete();
  try {
    S(self, value);
    return 0;
  } catch (...) {
    set_error_from_current_exception();
    return -1;
  }
}

template <GetFn G>
PyGetSetDef property(const char* name) {
  return PyGetSetDef{name, &getter_entry<G>, nullptr, nullptr, nullptr};
}

template <GetFn G, SetFn S>
PyGetSetDef property(const char* name) {
  return PyGetSetDef{name, &getter_entry<G>, &setter_entry<S>, nullptr, nullptr};
}

template <UnaryFn F>
PyObject* unary_entry(PyObject* self) {
  try {
    return F(self).release();
  } catch (...) {
    set_error_from_current_exception();
    return nullptr;
  }
}

template <BinaryFn F>
PyObject* binary_entry(PyObject* self, PyObject* other) {
  try {
    return F(self, other).release();
  } catch (...) {
    set_error_from_current_exception();
    return nullptr;
  }
}

template <LenFn F>
Py_ssize_t len_entry(PyObject* self) {
  try {
    return F(self);
  } catch (...) {
    set_error_from_current_exception();
    return -1;
  }
}

// Builds a heap type once: name ("kelvane_core.Ohlcv"), text signature as doc,
// methods, properties and slots. Not subclassable and immutable.
class TypeBuilder {
 public:
  TypeBuilder(const char* qualified_name, const char* class_text_signature);
  TypeBuilder& methods(std::initializer_list<PyMethodDef> defs);
  TypeBuilder& methods(const std::vector<PyMethodDef>& defs);
  TypeBuilder& properties(std::initializer_list<PyGetSetDef> defs);
  TypeBuilder& slot(int slot_id, void* fn);
  // tp_new from a binding: Ctor(type, args) with the given parameter names.
  template <NewFn F>
  TypeBuilder& constructor(std::initializer_list<const char*> params) {
    fill_signature(SignatureOf<F>::sig, lasting_text(short_name_), params);
    return slot(Py_tp_new, reinterpret_cast<void*>(&new_entry<F>));
  }
  // A type without a constructor: calling it raises "No constructor defined for <Name>".
  TypeBuilder& no_constructor();
  PyTypeObject* build();

 private:
  std::string qualified_name_;
  std::string short_name_;
  std::string doc_;
  std::vector<PyMethodDef> methods_;
  std::vector<PyGetSetDef> properties_;
  std::vector<PyType_Slot> slots_;
  bool has_new_ = false;
};

template <class T>
PyTypeObject* finish_type(TypeBuilder& b, const char* unsendable_name = nullptr) {
  Bound<T>::info.unsendable_name = unsendable_name;
  Bound<T>::type = b.build();
  return Bound<T>::type;
}

}  // namespace kv::py
