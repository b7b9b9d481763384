// Python classes Trade, TradeEvent and TradeDirection: read-only copies of the engine's records.
#include "core/backtest_types_py.hpp"
#include "py/fields.hpp"

namespace kv {
namespace py {
Ref trade_to_py(const Trade& t) { return wrap(t); }
}  // namespace py

namespace {

using py::Args;
using py::Ref;

// --- TradeEvent ---

Ref event_dict(const TradeEvent& e) {
  Ref d = py::new_dict();
  const auto& k = kTradeEventDictKeys;
  py::dict_set(d, k[0], py::from_opt_text(e.id));
  py::dict_set(d, k[1], py::from_u64(e.order_bar_index));
  py::dict_set(d, k[2], py::from_u64(e.fill_bar_index));
  py::dict_set(d, k[3], py::from_f64(e.price));
  py::dict_set(d, k[4], py::from_opt_text(e.comment));
  return d;
}

TradeEvent event_of(PyObject* self) {
  py::SharedRef<TradeEvent> e(self);
  return *e;
}

Ref event_to_dict(PyObject* self, const Args&) { return event_dict(event_of(self)); }

// --- Trade ---

Ref opt_event(const std::optional<TradeEvent>& e) { return e ? py::wrap(*e) : py::none(); }

template <std::optional<TradeEvent> Trade::*Field>
Ref trade_event(PyObject* self) {
  return opt_event(py::read_field<Field>(self));
}

template <bool (Trade::*Test)() const>
Ref trade_flag(PyObject* self) {
  py::SharedRef<Trade> t(self);
  return py::from_bool(((*t).*Test)());
}

Ref trade_direction(PyObject* self) {
  TradeDirection d;
  {
    py::SharedRef<Trade> t(self);
    d = t->direction();
  }
  return py::wrap(d);
}

Ref trade_to_dict(PyObject* self, const Args&) {
  Trade t;
  {
    py::SharedRef<Trade> r(self);
    t = *r;
  }
  Ref d = py::new_dict();
  const auto& k = kTradeDictKeys;
  py::dict_set(d, k[0], py::from_f64(t.size));
  py::dict_set(d, k[1], py::from_f64(t.pnl));
  py::dict_set(d, k[2], t.entry ? event_dict(*t.entry) : py::none());
  py::dict_set(d, k[3], t.exit ? event_dict(*t.exit) : py::none());
  return d;
}

// --- TradeDirection ---

TradeDirection direction_of(PyObject* self) {
  py::SharedRef<TradeDirection> d(self);
  return *d;
}

Ref direction_text(PyObject* self) { return py::from_text(kv::direction_text(direction_of(self))); }
Ref direction_int(PyObject* self) { return py::from_i64(static_cast<int64_t>(direction_of(self))); }

// The integer an operand stands for through __index__, if it has one that fits.
std::optional<int64_t> index_value(PyObject* o) {
  if (py::is_instance<TradeDirection>(o)) return static_cast<int64_t>(direction_of(o));
  Ref i = Ref::steal(PyNumber_Index(o));
  if (!i) {
    PyErr_Clear();
    return std::nullopt;
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(i.get(), &overflow);
  if (overflow || (v == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

PyObject* direction_compare(PyObject* self, PyObject* other, int op) {
  if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
  try {
    const auto v = index_value(other);
    if (!v) Py_RETURN_NOTIMPLEMENTED;
    const bool equal = *v == static_cast<int64_t>(direction_of(self));
    return py::from_bool(op == Py_EQ ? equal : !equal).release();
  } catch (...) {
    py::set_error_from_current_exception();
    return nullptr;
  }
}

// The type is immutable to Python code; its two members are placed in its
// dict once, right after it is made, before any attribute lookup caches it.
void add_member(PyTypeObject* type, const char* name, TradeDirection d) {
  Ref value = py::wrap(d);
  Ref key = Ref::check(PyUnicode_FromString(name));
  if (PyObject_GenericSetAttr(reinterpret_cast<PyObject*>(type), key.get(), value.get()) < 0) throw py::PyErrorSet{};
  PyType_Modified(type);
}

}  // namespace

PyTypeObject* trade_event_type() {
  if (py::Bound<TradeEvent>::type) return py::Bound<TradeEvent>::type;
  py::TypeBuilder b("kelvane_core.TradeEvent", "()");
  b.no_constructor()
      .methods({py::method<&event_to_dict>("to_dict", "to_dict($self)")})
      .properties({
          py::property<&py::get_opt_text<&TradeEvent::id>>("id"),
          py::property<&py::get_u64<&TradeEvent::order_bar_index>>("order_bar_index"),
          py::property<&py::get_u64<&TradeEvent::fill_bar_index>>("fill_bar_index"),
          py::property<&py::get_float<&TradeEvent::price>>("price"),
          py::property<&py::get_opt_text<&TradeEvent::comment>>("comment"),
      });
  return py::finish_type<TradeEvent>(b);
}

PyTypeObject* trade_type() {
  if (py::Bound<Trade>::type) return py::Bound<Trade>::type;
  trade_event_type();
  trade_direction_type();
  PyGetSetDef size = py::property<&py::get_float<&Trade::size>>("size");
  size.doc = kTradeSizeDoc;
  py::TypeBuilder b("kelvane_core.Trade", "()");
  b.no_constructor()
      .methods({py::method<&trade_to_dict>("to_dict", "to_dict($self)")})
      .properties({
          size,
          py::property<&trade_event<&Trade::entry>>("entry"),
          py::property<&trade_event<&Trade::exit>>("exit"),
          py::property<&py::get_float<&Trade::pnl>>("pnl"),
          py::property<&trade_direction>("direction"),
          py::property<&trade_flag<&Trade::is_active>>("is_active"),
          py::property<&trade_flag<&Trade::is_closed>>("is_closed"),
      });
  return py::finish_type<Trade>(b);
}

PyTypeObject* trade_direction_type() {
  if (py::Bound<TradeDirection>::type) return py::Bound<TradeDirection>::type;
  py::TypeBuilder b("kelvane_core.TradeDirection", "()");
  b.no_constructor()
      .slot(Py_tp_str, reinterpret_cast<void*>(&py::unary_entry<&direction_text>))
      .slot(Py_tp_repr, reinterpret_cast<void*>(&py::unary_entry<&direction_text>))
      .slot(Py_nb_int, reinterpret_cast<void*>(&py::unary_entry<&direction_int>))
      .slot(Py_tp_richcompare, reinterpret_cast<void*>(&direction_compare));
  PyTypeObject* type = py::finish_type<TradeDirection>(b);
  add_member(type, "Long", TradeDirection::Long);
  add_member(type, "Short", TradeDirection::Short);
  return type;
}

}  // namespace kv
