// Backtest.to_pine and Backtest.display.
#include <cerrno>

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

// The report goes to descriptor 1 itself, so what Python code printed before
// must go out first. An interpreter without standard output (sys.stdout None:
// descriptor 1 was closed at start) writes nothing, as to a closed descriptor:
// descriptor 1 may since have become a file the program opened.
void flush_python_stdout() {
  PyObject* borrowed = PySys_GetObject("stdout");
  if (!borrowed) return;
  if (borrowed == Py_None) fail_system(EBADF);
  const Ref out = Ref::borrow(borrowed);  // flush may replace sys.stdout
  const Ref flush = py::attr_if_any(out.get(), "flush");
  if (!flush) return;
  Ref::check(PyObject_CallNoArgs(flush.get()));
}

// A signal's Python handler runs while the report waits on a full pipe, so
// Ctrl-C (or any handler that raises) ends the write.
void run_signal_handlers() {
  if (PyErr_CheckSignals() < 0) throw py::PyErrorSet{};
}

Ref display(PyObject* self, const Args&) {
  report::ReportInput in;
  {
    py::SharedRef<PyBacktest> bt(self);
    in = report_input_of(bt->engine);
  }
  flush_python_stdout();
  report::display_report(in, &run_signal_handlers);
  return py::none();
}

}  // namespace

void add_backtest_export(py::TypeBuilder& b) {
  b.methods({
      py::method<&to_pine>("to_pine"),
      py::method<&display>("display"),
  });
}

}  // namespace kv
