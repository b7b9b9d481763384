// Python class OhlcvBar.
#include "core/types_py.hpp"
#include "py/fields.hpp"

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

// The seven attributes of any bar-like object (OhlcvBar.from_dict). Each is
// read and converted before the next one is read, so the first failure in
// field order is the one reported.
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

}  // namespace
}  // namespace py

namespace {

using py::Args;
using py::Ref;

constexpr py::FieldDef<OhlcvBar> kFields[] = {
    py::field<&OhlcvBar::open_time>("open_time"), py::field<&OhlcvBar::close_time>("close_time"),
    py::field<&OhlcvBar::open>("open"),           py::field<&OhlcvBar::high>("high"),
    py::field<&OhlcvBar::low>("low"),             py::field<&OhlcvBar::close>("close"),
    py::field<&OhlcvBar::volume>("volume"),
};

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

Ref merge(PyObject* self, const Args& a) {
  py::ExclusiveRef<OhlcvBar> me(self);
  PyObject* other = a.convert(0, [](PyObject* o) { return py::instance<OhlcvBar>(o, "OhlcvBar"), o; });
  py::SharedRef<OhlcvBar> b(other);
  return py::wrap(me->merge(*b));
}

Ref to_dict(PyObject* self, const Args&) { return py::dict_of(kFields, py::value_of<OhlcvBar>(self)); }

Ref from_dict(PyObject*, const Args& a) { return py::wrap(py::bar_from_attributes(a.required(0))); }

Ref text(PyObject* self) {
  py::SharedRef<OhlcvBar> b(self);
  return py::from_text(b->text());
}

}  // namespace

PyTypeObject* bar_type() {
  if (auto* type = py::type_of<OhlcvBar>()) return type;
  py::TypeBuilder b("kelvane_core.OhlcvBar");
  b.constructor<&bar_new>({{"open_time", "None"},
                           {"close_time", "None"},
                           {"open", "None"},
                           {"high", "None"},
                           {"low", "None"},
                           {"close", "None"},
                           {"volume", "None"}})
      .methods({
          py::method<&merge>("merge", {"other"}),
          py::method<&to_dict>("to_dict"),
          py::static_method<&from_dict>("from_dict", {"obj"}),
      })
      .properties(py::properties_of(kFields))
      .slot<Py_tp_str, &text>()
      .slot<Py_tp_repr, &text>();
  return py::finish_type<OhlcvBar>(b);
}

}  // namespace kv
