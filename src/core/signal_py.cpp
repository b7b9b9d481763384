// Python class Signal.
#include "core/backtest_types_py.hpp"
#include "py/fields.hpp"

namespace kv {
namespace {

using py::Args;
using py::Ref;

// Size and Equity_pct each read one float argument. The other factories take no argument and go
// through py::factory.
Ref make_size(PyObject*, const Args& a) { return py::wrap(Signal::size(a.f64(0))); }
Ref make_equity_pct(PyObject*, const Args& a) { return py::wrap(Signal::equity_pct(a.f64(0))); }

// Only the caller's labels id and comment are exposed as properties; kind and value have none.
constexpr py::FieldDef<Signal> kFields[] = {py::field<&Signal::id>("id"), py::field<&Signal::comment>("comment")};

}  // namespace

// The type is built on the first call; later calls return the registered type.
PyTypeObject* signal_type() {
  if (auto* type = py::type_of<Signal>()) return type;
  py::TypeBuilder b("kelvane_core.Signal");
  // Signals come only from these static factories; Long and Short are equity_pct of 1.0 and -1.0.
  b.no_constructor()
      .methods({
          py::static_method<&py::factory<&Signal::hold>>("Hold"),
          py::static_method<&make_size>("Size", {"size"}),
          py::static_method<&make_equity_pct>("Equity_pct", {"equity_pct"}),
          py::static_method<&py::factory<&Signal::close_all>>("Close_all"),
          py::static_method<&py::factory<&Signal::long_>>("Long"),
          py::static_method<&py::factory<&Signal::short_>>("Short"),
      })
      .properties(py::properties_of(kFields));
  return py::finish_type<Signal>(b);
}

}  // namespace kv
