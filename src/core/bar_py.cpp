// Python class OhlcvBar.
#include "core/types_py.hpp"

namespace kv {
namespace py {

Ref bar_to_py(const OhlcvBar& b) { return wrap(b); }

OhlcvBar bar_from_py(PyObject* o) { return copy_of<OhlcvBar>(o, "OhlcvBar"); }

namespace {

// None is an absent time, and so is pandas' NaT, which a DataFrame row holds
// where a time is missing.
std::optional<UtcDateTime> opt_instant(PyObject* o) {
  if (o == Py_None || type_name_of(o) == "NaTType") return std::nullopt;
  return to_instant(o);
}

// Figures: None is refused like any other non-number.
double figure(PyObject* o) { return to_f64(o); }

}  // namespace

// Each attribute is read and converted before the next one is read, so the
// first failure in field order is the one reported.
OhlcvBar bar_from_attributes(PyObject* o) {
  auto attr = [o](const char* name) { return Ref::check(PyObject_GetAttrString(o, name)); };
  OhlcvBar b;
  b.open_time = opt_instant(attr("open_time").get());
  b.close_time = opt_instant(attr("close_time").get());
  b.open = figure(attr("open").get());
  b.high = figure(attr("high").get());
  b.low = figure(attr("low").get());
  b.close = figure(attr("close").get());
  b.volume = figure(attr("volume").get());
  return b;
}

}  // namespace py

namespace {

using py::Args;
using py::Ref;

Ref bar_new(PyTypeObject*, const Args& a) {
  OhlcvBar b;
  b.open_time = a.optional(0, py::to_instant);
  b.close_time = a.optional(1, py::to_instant);
  b.open = a.optional(2, py::to_f64).value_or(kNaN);
  b.high = a.optional(3, py::to_f64).value_or(kNaN);
  b.low = a.optional(4, py::to_f64).value_or(kNaN);
  b.close = a.optional(5, py::to_f64).value_or(kNaN);
  b.volume = a.optional(6, py::to_f64).value_or(kNaN);
  return py::wrap(std::move(b));
}

template <std::optional<UtcDateTime> OhlcvBar::*Field>
Ref get_time(PyObject* self) {
  std::optional<UtcDateTime> t;
  {
    py::SharedRef<OhlcvBar> b(self);
    t = (*b).*Field;
  }
  return py::from_opt_instant(t);
}

template <std::optional<UtcDateTime> OhlcvBar::*Field>
constexpr const char* time_name() {
  return Field == &OhlcvBar::open_time ? "open_time" : "close_time";
}

template <std::optional<UtcDateTime> OhlcvBar::*Field>
void set_time(PyObject* self, PyObject* value) {
  std::optional<UtcDateTime> t;
  if (value != Py_None) t = py::convert_named(time_name<Field>(), value, py::to_instant);
  py::ExclusiveRef<OhlcvBar> b(self);
  (*b).*Field = t;
}

template <double OhlcvBar::*Field>
Ref get_figure(PyObject* self) {
  py::SharedRef<OhlcvBar> b(self);
  return py::from_f64((*b).*Field);
}

template <double OhlcvBar::*Field, const char* Name>
void set_figure(PyObject* self, PyObject* value) {
  const double v = py::convert_named(Name, value, py::to_f64);
  py::ExclusiveRef<OhlcvBar> b(self);
  (*b).*Field = v;
}

constexpr char kOpen[] = "open", kHigh[] = "high", kLow[] = "low", kClose[] = "close", kVolume[] = "volume";

Ref merge(PyObject* self, const Args& a) {
  py::ExclusiveRef<OhlcvBar> me(self);
  PyObject* other = a.convert(0, [](PyObject* o) { return py::instance<OhlcvBar>(o, "OhlcvBar"), o; });
  py::SharedRef<OhlcvBar> b(other);
  return py::wrap(me->merge(*b));
}

Ref to_dict(PyObject* self, const Args&) {
  OhlcvBar b;
  {
    py::SharedRef<OhlcvBar> r(self);
    b = *r;
  }
  Ref d = Ref::check(PyDict_New());
  auto put = [&](const char* k, Ref v) {
    if (PyDict_SetItemString(d.get(), k, v.get()) < 0) throw py::PyErrorSet{};
  };
  put("open_time", py::from_opt_instant(b.open_time));
  put("close_time", py::from_opt_instant(b.close_time));
  put("open", py::from_f64(b.open));
  put("high", py::from_f64(b.high));
  put("low", py::from_f64(b.low));
  put("close", py::from_f64(b.close));
  put("volume", py::from_f64(b.volume));
  return d;
}

Ref from_dict(PyObject*, const Args& a) { return py::wrap(py::bar_from_attributes(a.required(0))); }

Ref text(PyObject* self) {
  py::SharedRef<OhlcvBar> b(self);
  return py::from_text(b->text());
}

}  // namespace

PyTypeObject* bar_type() {
  if (py::Bound<OhlcvBar>::type) return py::Bound<OhlcvBar>::type;
  py::TypeBuilder b("kelvane_core.OhlcvBar",
                    "(open_time=None, close_time=None, open=None, high=None, low=None, close=None, volume=None)");
  b.constructor<&bar_new>({"open_time", "close_time", "open", "high", "low", "close", "volume"})
      .methods({
          py::method<&merge>("merge", "merge($self, other)", {"other"}),
          py::method<&to_dict>("to_dict", "to_dict($self)"),
          py::static_method<&from_dict>("from_dict", "from_dict(obj)", {"obj"}),
      })
      .properties({
          py::property<&get_time<&OhlcvBar::open_time>, &set_time<&OhlcvBar::open_time>>("open_time"),
          py::property<&get_time<&OhlcvBar::close_time>, &set_time<&OhlcvBar::close_time>>("close_time"),
          py::property<&get_figure<&OhlcvBar::open>, &set_figure<&OhlcvBar::open, kOpen>>("open"),
          py::property<&get_figure<&OhlcvBar::high>, &set_figure<&OhlcvBar::high, kHigh>>("high"),
          py::property<&get_figure<&OhlcvBar::low>, &set_figure<&OhlcvBar::low, kLow>>("low"),
          py::property<&get_figure<&OhlcvBar::close>, &set_figure<&OhlcvBar::close, kClose>>("close"),
          py::property<&get_figure<&OhlcvBar::volume>, &set_figure<&OhlcvBar::volume, kVolume>>("volume"),
      })
      .slot(Py_tp_str, reinterpret_cast<void*>(&py::unary_entry<&text>))
      .slot(Py_tp_repr, reinterpret_cast<void*>(&py::unary_entry<&text>));
  return py::finish_type<OhlcvBar>(b);
}

}  // namespace kv
