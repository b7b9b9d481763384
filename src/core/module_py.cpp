// Module start of kelvane_core: the registration order is this file's table.
#include "core/backtest_types_py.hpp"
#include "core/types_py.hpp"
#include "core/version.hpp"
#include "py/module.hpp"

namespace kv {
namespace {

// Returns kVersion as a new Python text object; the module exposes it under the name
// _get_core_version.
py::Ref get_core_version(PyObject*, const py::Args&) { return py::from_text(kVersion); }

// Pairs a module attribute name with a getter that returns the class's type object when it is
// called during registration.
struct ClassEntry {
  const char* name;
  PyTypeObject* (*type)();
};

const ClassEntry kClasses[] = {
    {"Timeframe", &timeframe_type},
    {"Sym", &sym_type},
    {"SymKind", &sym_kind_type},
    {"Ohlcv", &ohlcv_type},
    {"Ctx", &ctx_type},
    {"Trade", &trade_type},
    {"TradeEvent", &trade_event_type},
    {"TradeDirection", &trade_direction_type},
    {"Backtest", &backtest_type},
    {"Signal", &signal_type},
    {"OhlcvBar", &bar_type},
    {"CtxSkip", &ctx_skip_type},
};

// Adds every class in table order, then the version function, then each function from
// metric_functions().
void register_all(PyObject* m) {
  for (const auto& c : kClasses) py::add_class(m, c.name, c.type());
  // Static, because CPython keeps a pointer to each PyMethodDef in the function objects it makes,
  // so the table has to outlive this call.
  static PyMethodDef functions[] = {
      py::function<&get_core_version>("_get_core_version"),
  };
  for (auto& f : functions) py::add_function(m, &f);
  for (auto& f : metric_functions()) py::add_function(m, &f);
}

// The module has an empty docstring and a per-module state size of zero.
PyModuleDef g_def = {PyModuleDef_HEAD_INIT, "kelvane_core", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
py::ModuleCells g_cells;

}  // namespace
}  // namespace kv

// The entry point Python calls on import; init_module_once gets the definition, the cells and
// register_all as the callback that fills the module.
PyMODINIT_FUNC PyInit_kelvane_core() { return kv::py::init_module_once(kv::g_def, kv::g_cells, &kv::register_all); }
