#pragma once
// Module start shared by kelvane_core and _lib: created once per process,
// the same object on a repeated import, refused in every interpreter but the
// main one, and nothing kept after a failed registration.
#include "py/ref.hpp"

namespace kv::py {

struct ModuleCells {
  PyObject* module = nullptr;  // the main interpreter's module, once created
};

using RegisterFn = void (*)(PyObject* module);  // throws PyErrorSet on failure

PyObject* init_module_once(PyModuleDef& def, ModuleCells& cells, RegisterFn register_all) noexcept;

// Registration steps: each appends the name to __all__ and sets the attribute.
void add_class(PyObject* module, const char* name, PyTypeObject* type);
void add_function(PyObject* module, PyMethodDef* def);

}  // namespace kv::py
