// Python class Signal.
#include "core/backtest_types_py.hpp"
#include "py/fields.hpp"

namespace kv {
namespace {

using py::Args;
using py::Ref;

template <Signal (*Make)()>
Ref make(PyObject*, const Args&) {
  return py::wrap(Make());
}

Ref make_size(PyObject*, const Args& a) { return py::wrap(Signal::size(a.f64(0))); }
Ref make_equity_pct(PyObject*, const Args& a) { return py::wrap(Signal::equity_pct(a.f64(0))); }

constexpr char kId[] = "id", kComment[] = "comment";

}  // namespace

PyTypeObject* signal_type() {
  if (py::Bound<Signal>::type) return py::Bound<Signal>::type;
  py::TypeBuilder b("kelvane_core.Signal", "()");
  b.no_constructor()
      .methods({
          py::static_method<&make<&Signal::hold>>("Hold", "Hold()"),
          py::static_method<&make_size>("Size", "Size(size)", {"size"}),
          py::static_method<&make_equity_pct>("Equity_pct", "Equity_pct(equity_pct)", {"equity_pct"}),
          py::static_method<&make<&Signal::close_all>>("Close_all", "Close_all()"),
          py::static_method<&make<&Signal::long_>>("Long", "Long()"),
          py::static_method<&make<&Signal::short_>>("Short", "Short()"),
      })
      .properties({
          py::property<&py::get_opt_text<&Signal::id>, &py::set_opt_text<&Signal::id, kId>>("id"),
          py::property<&py::get_opt_text<&Signal::comment>, &py::set_opt_text<&Signal::comment, kComment>>("comment"),
      });
  return py::finish_type<Signal>(b);
}

}  // namespace kv
