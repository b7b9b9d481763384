/*
 * Loads this extension's module once per process, only in the main interpreter, and registers its
 * names. init_module_once creates the module, runs the caller's register_all on it, and stores it
 * in the cells only after registration returns, so a failed registration drops the new module.
 * add_class and add_function each put a name in __all__ before setting the attribute; the list is
 * made on first use.
 */
#include "py/module.hpp"

#include <cstdint>

#include "py/convert.hpp"
#include "py/errors.hpp"

namespace kv::py {

namespace {

constexpr int64_t kMainInterpreterId = 0;

void append_to_all(PyObject* module, PyObject* name) {
  Ref all = attr_if_any(module, "__all__");
  // With no __all__ yet, a new empty list is set as it, and the same Ref then takes the append.
  if (!all) {
    all = Ref::check(PyList_New(0));
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw PyErrorSet{};
  }
  if (PyList_Append(all.get(), name) < 0) throw PyErrorSet{};
}

}  // namespace

PyObject* init_module_once(PyModuleDef& def, ModuleCells& cells, RegisterFn register_all) noexcept {
  return guarded_ref([&] {
    // The module and its caches hold one interpreter's objects, and only the
    // main one outlives every other: whoever imports first, it alone may load it.
    const int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    // An id of -1 counts as a failure only when an error is also set.
    if (id == -1 && PyErr_Occurred()) throw PyErrorSet{};
    if (id != kMainInterpreterId)
      raise(PyExc_ImportError,
            "this extension module does not support sub-interpreters: it loads only in the main interpreter");
    // A repeated import returns the stored module with a new reference and skips the datetime
    // cache and registration.
    if (cells.module) return Ref::borrow(cells.module);
    init_datetime_cache();
    Ref module = Ref::check(PyModule_Create(&def));
    register_all(module.get());
    // Stored only after register_all has returned; the cell takes a reference of its own so the
    // returned Ref can pass its reference to the caller.
    cells.module = module.get();
    Py_INCREF(cells.module);
    return module;
  });
}

void add_class(PyObject* module, const char* name, PyTypeObject* type) {
  Ref n = Ref::check(PyUnicode_FromString(name));
  append_to_all(module, n.get());
  if (PyObject_SetAttr(module, n.get(), reinterpret_cast<PyObject*>(type)) < 0) throw PyErrorSet{};
}

void add_function(PyObject* module, PyMethodDef* def) {
  Ref module_name = Ref::check(PyModule_GetNameObject(module));
  Ref fn = Ref::check(PyCFunction_NewEx(def, nullptr, module_name.get()));
  // The name comes from the function object, so __all__ and the attribute both use the name it
  // reports.
  Ref name = Ref::check(PyObject_GetAttrString(fn.get(), "__name__"));
  if (!PyUnicode_Check(name.get())) raise_type("function name is not a str");
  append_to_all(module, name.get());
  if (PyObject_SetAttr(module, name.get(), fn.get()) < 0) throw PyErrorSet{};
}

}  // namespace kv::py
