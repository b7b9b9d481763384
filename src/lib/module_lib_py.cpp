// Module start of _lib: get_core_version, then the indicator classes in table order.
#include "core/version.hpp"
#include "lib/lib_py.hpp"
#include "py/bind.hpp"
#include "py/module.hpp"

namespace kv::lib {
namespace {

py::Ref get_core_version(PyObject*, const py::Args&) { return py::from_text(kVersion); }

void register_all(PyObject* m) {
  static PyMethodDef functions[] = {
      py::function<&get_core_version>("get_core_version"),
  };
  for (auto& f : functions) py::add_function(m, &f);
  register_indicator_classes(m);
}

PyModuleDef g_def = {PyModuleDef_HEAD_INIT, "_lib", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
py::ModuleCells g_cells;

}  // namespace
}  // namespace kv::lib

PyMODINIT_FUNC PyInit__lib() { return kv::py::init_module_once(kv::lib::g_def, kv::lib::g_cells, &kv::lib::register_all); }
