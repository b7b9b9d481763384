// Ohlcv.from_pandas, Ohlcv.to_pandas and the column forms.
//
// Columns are read through attribute access and element iteration, so any
// object with the column attributes serves. numpy arrays and pandas Series
// of the plain float64 kind, and pandas Series of tz-aware datetime64 in UTC,
// are read in bulk from their bytes instead; every other column takes the
// per-element path. Both give the same values and the same errors.
#include <limits>

#include "core/ohlcv_py.hpp"
#include "core/types_py.hpp"
#include "py/arrays.hpp"

namespace kv {

namespace {

using py::Args;
using py::Ref;

using py::ArrayTypes;
using py::Raw8;
using TimeValues = std::vector<std::optional<UtcDateTime>>;
using FloatColumn = std::vector<double>;

// --- reading columns -------------------------------------------------------

// Whether `obj` has the attribute: AttributeError means absent, any other error propagates.
bool has_column(PyObject* obj, const char* name) { return static_cast<bool>(py::attr_if_any(obj, name)); }

// One time element: None and pandas' NaT are absent times.
std::optional<UtcDateTime> time_element(PyObject* o, const ArrayTypes& k) {
  if (o == Py_None || k.is_nat(o)) return std::nullopt;
  return py::to_instant(o);
}

// Ticks of a datetime64 value per second, by the unit in its dtype text.
constexpr const char* kDatetime64[] = {"<M8[s]", "<M8[ms]", "<M8[us]", "<M8[ns]"};
constexpr int64_t kTicksPerSecond[] = {1, 1000, 1000000, 1000000000};
constexpr int64_t kNaTTicks = std::numeric_limits<int64_t>::min();

// The instant of a datetime64 tick count, cut to whole microseconds (the
// instant conversion keeps a Timestamp's microseconds and drops its nanoseconds).
UtcDateTime instant_of_ticks(int64_t ticks, int64_t per_second) {
  const int64_t secs = floor_div(ticks, per_second);
  const int64_t sub = floor_mod(ticks, per_second);
  const int64_t micros = per_second >= 1000000 ? sub / (per_second / 1000000) : sub * (1000000 / per_second);
  return UtcDateTime{secs, static_cast<uint32_t>(micros * 1000)};
}

// A time column: UTC ticks of a tz-aware datetime64 Series read in bulk, or
// the per-element values.
struct TimeColumn {
  std::optional<Raw8> raw;
  int64_t per_second = 1;
  TimeValues values;

  size_t size() const { return raw ? raw->size : values.size(); }
  std::optional<UtcDateTime> at(size_t i) const {
    if (!raw) return values[i];
    const int64_t ticks = raw->at<int64_t>(i);
    if (ticks == kNaTTicks) return std::nullopt;
    return instant_of_ticks(ticks, per_second);
  }
};

// The UTC values of a tz-aware datetime64 Series as a naive numpy datetime64
// array (a view, no copy); empty for an object without the datetime accessor.
Ref utc_ticks(PyObject* col) {
  Ref dt = py::attr_if_any(col, "dt");
  if (!dt) return Ref();
  Ref naive = Ref::check(PyObject_CallMethod(dt.get(), "tz_convert", "O", Py_None));
  return Ref::check(PyObject_CallMethod(naive.get(), "to_numpy", nullptr));
}

// The bulk read of a tz-aware datetime64 Series whose zone is UTC at every
// instant by its type (py::is_fixed_utc): its elements would iterate as
// Timestamps in that zone, which the instant conversion takes as UTC, and NaT
// ticks are absent times. A column in any other zone, even one that is UTC at
// some instants or claims to be, is left to the per-element path, which
// checks the zone at every element and raises the exact error at the exact one.
bool bulk_times(PyObject* col, const ArrayTypes& k, TimeColumn& c) {
  if (!k.is_series(col)) return false;
  Ref dtype = py::attr_if_any(col, "dtype");
  Ref tz = dtype ? py::attr_if_any(dtype.get(), "tz") : Ref();  // numpy's dtypes have no zone
  if (!tz || !py::is_fixed_utc(tz.get())) return false;
  size_t unit = 0;
  Ref bytes = py::array_bytes(utc_ticks(col).get(), kDatetime64, unit);
  if (!bytes) return false;
  Raw8 raw(std::move(bytes));
  const int64_t per_second = kTicksPerSecond[unit];
  for (size_t i = 0; i < raw.size; ++i) {
    const int64_t ticks = raw.at<int64_t>(i);
    if (ticks == kNaTTicks) continue;
    const int64_t day = floor_div(instant_of_ticks(ticks, per_second).secs, UtcDateTime::kSecsPerDay);
    if (day < kMinDay || day > kMaxDay) py::raise(PyExc_ValueError, "datetime out of range");
  }
  c.raw.emplace(std::move(raw));
  c.per_second = per_second;
  return true;
}

TimeColumn read_times(PyObject* col, const ArrayTypes& k) {
  TimeColumn c;
  if (!bulk_times(col, k, c))
    c.values = py::to_vector<std::optional<UtcDateTime>>(col, [&](PyObject* o) { return time_element(o, k); });
  return c;
}

// A time column: its own attribute, else "time", else absent. None is an absent column.
std::optional<TimeColumn> time_column(PyObject* df, const char* name, const ArrayTypes& k) {
  const char* source = has_column(df, name) ? name : has_column(df, "time") ? "time" : nullptr;
  if (!source) return std::nullopt;
  Ref col = Ref::check(PyObject_GetAttrString(df, source));
  if (col.get() == Py_None) return std::nullopt;
  return read_times(col.get(), k);
}

std::optional<FloatColumn> float_column(PyObject* df, const char* name, const ArrayTypes& k) {
  if (!has_column(df, name)) return std::nullopt;
  Ref col = Ref::check(PyObject_GetAttrString(df, name));
  if (col.get() == Py_None) return std::nullopt;
  return py::float64_values(col.get(), k);
}

// The length of the first present column; every present column must have it.
size_t common_length(const std::optional<TimeColumn> (&times)[2], const std::optional<FloatColumn> (&floats)[5]) {
  static const char* const names[] = {"open_time", "close_time", "open", "high", "low", "close", "volume"};
  std::optional<size_t> lengths[7];
  for (int i = 0; i < 2; ++i)
    if (times[i]) lengths[i] = times[i]->size();
  for (int i = 0; i < 5; ++i)
    if (floats[i]) lengths[i + 2] = floats[i]->size();
  int first = -1;
  for (int i = 0; i < 7; ++i) {
    if (!lengths[i]) continue;
    if (first < 0) {
      first = i;
    } else if (*lengths[i] != *lengths[first]) {
      py::raise(PyExc_ValueError, std::string("column '") + names[i] + "' has length " +
                                      std::to_string(*lengths[i]) + ", but column '" + names[first] +
                                      "' has length " + std::to_string(*lengths[first]));
    }
  }
  return first < 0 ? 0 : *lengths[first];
}

Ref from_pandas(PyObject*, const Args& a) {
  PyObject* df = a.required(0);
  const ArrayTypes k = ArrayTypes::lookup();
  static const char* const float_names[] = {"open", "high", "low", "close", "volume"};
  std::optional<FloatColumn> floats[5];
  for (int f = 0; f < 5; ++f) floats[f] = float_column(df, float_names[f], k);
  std::optional<TimeColumn> times[2];
  times[0] = time_column(df, "open_time", k);
  times[1] = time_column(df, "close_time", k);
  const size_t n = common_length(times, floats);

  std::vector<OhlcvBar> bars;
  bars.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    OhlcvBar& b = bars.emplace_back();
    if (times[0]) b.open_time = times[0]->at(i);
    if (times[1]) b.close_time = times[1]->at(i);
    if (floats[0]) b.open = (*floats[0])[i];
    if (floats[1]) b.high = (*floats[1])[i];
    if (floats[2]) b.low = (*floats[2])[i];
    if (floats[3]) b.close = (*floats[3])[i];
    if (floats[4]) b.volume = (*floats[4])[i];
  }
  return py::ohlcv_to_py(new_store(std::move(bars)));
}

// --- writing columns -------------------------------------------------------

// The column dict: seven new lists in the fixed column order. The bars are
// copied under the read lock first; the Python objects are made after it is released.
Ref columns_dict(const ArcOhlcv& arc) {
  const OhlcvColumns c = ArcOhlcvReader(arc).columns();
  Ref dict = py::new_dict();
  py::dict_set(dict, "open_time", py::instant_list(c.open_time));
  py::dict_set(dict, "close_time", py::instant_list(c.close_time));
  py::dict_set(dict, "open", py::list_of(c.open, py::from_f64));
  py::dict_set(dict, "high", py::list_of(c.high, py::from_f64));
  py::dict_set(dict, "low", py::list_of(c.low, py::from_f64));
  py::dict_set(dict, "close", py::list_of(c.close, py::from_f64));
  py::dict_set(dict, "volume", py::list_of(c.volume, py::from_f64));
  return dict;
}

Ref to_pandas(PyObject* self, const Args&) {
  Ref dict = columns_dict(store_of(self));
  Ref pandas = Ref::check(PyImport_ImportModule("pandas"));
  Ref frame = Ref::check(PyObject_GetAttrString(pandas.get(), "DataFrame"));
  return Ref::check(PyObject_CallFunctionObjArgs(frame.get(), dict.get(), nullptr));
}

}  // namespace

std::vector<PyMethodDef> ohlcv_interchange_methods() {
  return {
      py::static_method<&from_pandas>("from_pandas", {"df"}),
      py::method<&to_pandas>("to_pandas"),
  };
}

}  // namespace kv
