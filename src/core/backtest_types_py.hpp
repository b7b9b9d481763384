#pragma once
// The bound backtest classes of kelvane_core and its metric functions.
#include <span>

#include "core/backtest.hpp"
#include "core/types_py.hpp"

namespace kv {

// Value of a Python Backtest: the engine and the cursor it was made on.
struct PyBacktest {
  Backtest engine;
  PyCtx ctx;
};

inline constexpr const char* kPyBacktestTypeName = "kelvane_core::backtest_py::PyBacktest";

PyTypeObject* trade_type();
PyTypeObject* trade_event_type();
PyTypeObject* trade_direction_type();
PyTypeObject* backtest_type();
PyTypeObject* signal_type();

// The 22 metric functions, in registration order.
std::span<PyMethodDef> metric_functions();

namespace py {
Ref trade_to_py(const Trade& t);
}  // namespace py

}  // namespace kv
