// Python class Timeframe.
#include "core/types_py.hpp"

namespace kv {
namespace {

using py::Args;
using py::Ref;
using Unit = Timeframe::Unit;

// One factory per unit, reading the count as an unsigned 64-bit value; a count of 0 is not refused
// here.
template <Unit U>
Ref make(PyObject*, const Args& a) {
  return py::wrap(Timeframe{U, a.u64(0)});
}

// Converts the text to UTF-32 so parse can tell each code point apart. Text that does not parse
// gives Unknown rather than an error.
Ref from_str(PyObject*, const Args& a) { return py::wrap(Timeframe::parse(a.convert(0, py::to_text32))); }

Ref from_duration(PyObject*, const Args& a) {
  const py::Duration d = a.convert(0, py::to_duration);
  // Whole seconds, truncated toward zero.
  const __int128 us = (static_cast<__int128>(d.days) * 86400 + d.seconds) * 1000000 + d.microseconds;
  const __int128 secs = us / 1000000;
  // Checks the range before narrowing to 64 bits. Under a second, or a negative value, fails: 0.5
  // s truncates to 0 and is refused, while 1.5 s gives Seconds(1).
  const auto tf = secs > 0 && secs <= INT64_MAX ? Timeframe::from_seconds(static_cast<int64_t>(secs)) : std::nullopt;
  if (!tf) py::raise(PyExc_ValueError, "Invalid duration");
  return py::wrap(*tf);
}

// Each unit's property gives the count only when the unit matches, so Days(5).hours is None rather
// than 0.
template <Unit U>
Ref count_of(PyObject* self) {
  py::SharedRef<Timeframe> tf(self);
  return tf->unit == U ? py::from_u64(tf->count) : py::none();
}

Ref is_unknown(PyObject* self) {
  py::SharedRef<Timeframe> tf(self);
  return py::from_bool(tf->unit == Unit::Unknown);
}

Ref duration(PyObject* self) {
  py::SharedRef<Timeframe> tf(self);
  // Uses the wide form, so a large count is not capped by kMaxDurationSecs. Ticks, Ranges and
  // Unknown raise ValueError.
  const auto secs = tf->duration_seconds_wide();
  if (!secs) py::raise(PyExc_ValueError, "Invalid timeframe");
  return py::from_duration_seconds(*secs);
}

// str gives the short form, such as "5D" or "?".
Ref text(PyObject* self) {
  py::SharedRef<Timeframe> tf(self);
  return py::from_text(tf->text());
}

// repr gives the variant form, such as "Days(5)" or "Unknown".
Ref variant_text(PyObject* self) {
  py::SharedRef<Timeframe> tf(self);
  return py::from_text(tf->variant_text());
}

}  // namespace

PyTypeObject* timeframe_type() {
  if (auto* type = py::type_of<Timeframe>()) return type;
  py::TypeBuilder b("kelvane_core.Timeframe");
  // Python code gets timeframes only from these static factories.
  b.no_constructor()
      .methods({
          py::static_method<&make<Unit::Years>>("Years", {"value"}),
          py::static_method<&make<Unit::Months>>("Months", {"value"}),
          py::static_method<&make<Unit::Weeks>>("Weeks", {"value"}),
          py::static_method<&make<Unit::Days>>("Days", {"value"}),
          py::static_method<&make<Unit::Hours>>("Hours", {"value"}),
          py::static_method<&make<Unit::Minutes>>("Minutes", {"value"}),
          py::static_method<&make<Unit::Seconds>>("Seconds", {"value"}),
          py::static_method<&make<Unit::Ticks>>("Ticks", {"value"}),
          py::static_method<&make<Unit::Ranges>>("Ranges", {"value"}),
          py::static_method<&py::factory<&Timeframe::unknown>>("Unknown"),
          py::static_method<&from_str>("from_str", {"timeframe"}),
          py::static_method<&from_duration>("from_duration", {"duration"}),
      })
      .properties({
          py::property<&count_of<Unit::Years>>("years"),
          py::property<&count_of<Unit::Months>>("months"),
          py::property<&count_of<Unit::Weeks>>("weeks"),
          py::property<&count_of<Unit::Days>>("days"),
          py::property<&count_of<Unit::Hours>>("hours"),
          py::property<&count_of<Unit::Minutes>>("minutes"),
          py::property<&count_of<Unit::Seconds>>("seconds"),
          py::property<&count_of<Unit::Ticks>>("ticks"),
          py::property<&count_of<Unit::Ranges>>("ranges"),
          py::property<&is_unknown>("unknown"),
          py::property<&duration>("duration"),
      })
      .slot<Py_tp_str, &text>()
      .slot<Py_tp_repr, &variant_text>();
  return py::finish_type<Timeframe>(b);
}

}  // namespace kv
