// Python classes Trade, TradeEvent and TradeDirection: read-only copies of the engine's records.
#include "core/backtest_types_py.hpp"
#include "py/fields.hpp"

namespace kv {
namespace py {
// Makes the wrapping of a Trade available as a plain function in the py namespace.
Ref trade_to_py(const Trade& t) { return wrap(t); }
}  // namespace py

namespace {

using py::Args;
using py::Ref;

// --- TradeEvent ---

constexpr py::FieldDef<TradeEvent> kEventFields[] = {
    py::read_only<&TradeEvent::id>("id"),
    py::read_only<&TradeEvent::order_bar_index>("order_bar_index"),
    py::read_only<&TradeEvent::fill_bar_index>("fill_bar_index"),
    py::read_only<&TradeEvent::price>("price"),
    py::read_only<&TradeEvent::comment>("comment"),
};

// An absent entry or exit becomes None; a present one becomes a dict of the five event fields.
Ref event_dict(const std::optional<TradeEvent>& e) { return e ? py::dict_of(kEventFields, *e) : py::none(); }

Ref event_to_dict(PyObject* self, const Args&) { return event_dict(py::value_of<TradeEvent>(self)); }

// --- Trade ---

template <bool (Trade::*Test)() const>
Ref trade_flag(PyObject* self) {
  py::SharedRef<Trade> t(self);
  // Calls the chosen member test, is_active or is_closed, while the shared reference is held.
  return py::from_bool(((*t).*Test)());
}

Ref trade_direction(PyObject* self) {
  // The direction is copied out of a scope, so the shared reference ends before py::wrap runs.
  TradeDirection d;
  {
    py::SharedRef<Trade> t(self);
    d = t->direction();
  }
  return py::wrap(d);
}

// Keys follow kTradeDictKeys: size, pnl, entry, exit. size_error is left out, like every other
// Python view of it.
Ref trade_to_dict(PyObject* self, const Args&) {
  const Trade t = py::value_of<Trade>(self);
  Ref d = py::new_dict();
  const auto& k = kTradeDictKeys;
  py::dict_set(d, k[0], py::from_f64(t.size));
  py::dict_set(d, k[1], py::from_f64(t.pnl));
  py::dict_set(d, k[2], event_dict(t.entry));
  py::dict_set(d, k[3], event_dict(t.exit));
  return d;
}

// --- TradeDirection ---

TradeDirection direction_of(PyObject* self) { return py::value_of<TradeDirection>(self); }

// Both str and repr give "TradeDirection.Long" or "TradeDirection.Short".
Ref direction_str(PyObject* self) { return py::from_text(kv::direction_text(direction_of(self))); }
// int() gives the enum value: 1 for Long, -1 for Short.
Ref direction_int(PyObject* self) { return py::from_i64(static_cast<int64_t>(direction_of(self))); }

// The integer an operand stands for through __index__, if it has one that
// fits. No __index__ (TypeError) means no integer; any other error from it
// propagates.
std::optional<int64_t> index_value(PyObject* o) {
  // Another TradeDirection gives its value directly, without going through PyNumber_Index.
  if (py::is_instance<TradeDirection>(o)) return static_cast<int64_t>(direction_of(o));
  Ref i = Ref::steal(PyNumber_Index(o));
  if (!i) {
    py::clear_only({PyExc_TypeError});
    return std::nullopt;
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(i.get(), &overflow);
  // -1 with an error set means the conversion failed; that error is propagated.
  if (v == -1 && PyErr_Occurred()) throw py::PyErrorSet{};
  // An integer beyond long long's range counts as no integer, so the comparison falls back to
  // NotImplemented.
  if (overflow) return std::nullopt;
  return v;
}

// Only == and != are handled; other comparisons return NotImplemented. TradeDirection.Long == 1
// and == True are both true. == 1.0 finds no __index__, gets NotImplemented, and Python's fallback
// makes it false.
Ref direction_compare(PyObject* self, PyObject* other, int op) {
  const Ref not_implemented = Ref::borrow(Py_NotImplemented);
  if (op != Py_EQ && op != Py_NE) return not_implemented;
  const auto v = index_value(other);
  if (!v) return not_implemented;
  const bool equal = *v == static_cast<int64_t>(direction_of(self));
  return py::from_bool(op == Py_EQ ? equal : !equal);
}

// The type is immutable to Python code; its two members are placed in its
// dict once, right after it is made, before any attribute lookup caches it.
void add_member(PyTypeObject* type, const char* name, TradeDirection d) {
  Ref value = py::wrap(d);
  Ref key = Ref::check(PyUnicode_FromString(name));
  if (PyObject_GenericSetAttr(reinterpret_cast<PyObject*>(type), key.get(), value.get()) < 0) throw py::PyErrorSet{};
  // Needed after writing to a type's dict directly, so the attribute cache does not serve stale
  // lookups.
  PyType_Modified(type);
}

}  // namespace

// Built on the first call; later calls return the registered type.
PyTypeObject* trade_event_type() {
  if (auto* type = py::type_of<TradeEvent>()) return type;
  py::TypeBuilder b("kelvane_core.TradeEvent");
  b.no_constructor()
      .methods({py::method<&event_to_dict>("to_dict")})
      .properties(py::properties_of(kEventFields));
  return py::finish_type<TradeEvent>(b);
}

PyTypeObject* trade_type() {
  if (auto* type = py::type_of<Trade>()) return type;
  // Trade's entry, exit and direction properties produce TradeEvent and TradeDirection objects, so
  // those types are made first.
  trade_event_type();
  trade_direction_type();
  py::TypeBuilder b("kelvane_core.Trade");
  b.no_constructor()
      .methods({py::method<&trade_to_dict>("to_dict")})
      .properties({
          py::documented(py::read_only<&Trade::size>("size"), kTradeSizeDoc),
          py::read_only<&Trade::entry>("entry"),
          py::read_only<&Trade::exit>("exit"),
          py::read_only<&Trade::pnl>("pnl"),
          py::property<&trade_direction>("direction"),
          py::property<&trade_flag<&Trade::is_active>>("is_active"),
          py::property<&trade_flag<&Trade::is_closed>>("is_closed"),
      });
  return py::finish_type<Trade>(b);
}

PyTypeObject* trade_direction_type() {
  if (auto* type = py::type_of<TradeDirection>()) return type;
  py::TypeBuilder b("kelvane_core.TradeDirection");
  b.no_constructor()
      .slot<Py_tp_str, &direction_str>()
      .slot<Py_tp_repr, &direction_str>()
      .slot<Py_nb_int, &direction_int>()
      .slot<Py_tp_richcompare, &direction_compare>();
  // Long and Short are added only after the type exists, because each is a wrapped TradeDirection
  // value of this very type.
  PyTypeObject* type = py::finish_type<TradeDirection>(b);
  add_member(type, "Long", TradeDirection::Long);
  add_member(type, "Short", TradeDirection::Short);
  return type;
}

}  // namespace kv
