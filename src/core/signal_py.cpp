// Python class Signal.
#include "core/backtest_types_py.hpp"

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

template <std::optional<std::string> Signal::*Field>
Ref get_text(PyObject* self) {
  std::optional<std::string> v;
  {
    py::SharedRef<Signal> s(self);
    v = (*s).*Field;
  }
  return v ? py::from_text(*v) : py::none();
}

template <std::optional<std::string> Signal::*Field, const char* Name>
void set_text(PyObject* self, PyObject* value) {
  std::optional<std::string> v;
  if (value != Py_None) v = py::convert_named(Name, value, py::to_text);
  py::ExclusiveRef<Signal> s(self);
  (*s).*Field = std::move(v);
}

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
          py::property<&get_text<&Signal::id>, &set_text<&Signal::id, kId>>("id"),
          py::property<&get_text<&Signal::comment>, &set_text<&Signal::comment, kComment>>("comment"),
      });
  return py::finish_type<Signal>(b);
}

}  // namespace kv
