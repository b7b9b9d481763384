// Backtest.to_pine and Backtest.display.
#include "core/backtest_export.hpp"
#include "core/backtest_types_py.hpp"

namespace kv {

namespace {

using py::Args;
using py::Ref;

Ref to_pine(PyObject* self, const Args&) {
  std::string text;
  {
    py::SharedRef<PyBacktest> bt(self);
    text = kv::to_pine(pine_input_of(bt->engine), current_utc_time_100ns());
  }
  return py::from_text(text);
}

Ref display(PyObject* self, const Args&) {
  report::ReportInput in;
  {
    py::SharedRef<PyBacktest> bt(self);
    in = report_input_of(bt->engine);
  }
  report::display_report(in);
  return py::none();
}

}  // namespace

void add_backtest_export(py::TypeBuilder& b) {
  b.methods({
      py::method<&to_pine>("to_pine", "to_pine($self)"),
      py::method<&display>("display", "display($self)"),
  });
}

}  // namespace kv
