/*
 * Converts between Python objects and C++ values: numbers, bools, text, UTC datetimes, timedeltas,
 * sequences, lists and dicts. The datetime converters rely on a process-wide cache of datetime
 * objects and interned attribute names, so init_datetime_cache must run before any of them. Every
 * failure leaves a Python error set and throws PyErrorSet, and callers pass that on. Many
 * datetimes are built by one DatetimeMaker, which tests once whether a faster construction route
 * gives the same result.
 */
#include "py/convert.hpp"

#include <limits>

#include "py/errors.hpp"

namespace kv::py {

namespace {

// Strong references kept for the life of the process. The s_ members are interned attribute names,
// so repeated lookups do not build a new string each time.
struct DatetimeCache {
  PyObject* datetime_type = nullptr;
  PyObject* timedelta_type = nullptr;
  PyObject* utc = nullptr;
  PyObject* epoch = nullptr;  // 1970-01-01 UTC
  PyObject* zero_delta = nullptr;
  PyObject* s_tzinfo = nullptr;
  PyObject* s_days = nullptr;
  PyObject* s_seconds = nullptr;
  PyObject* s_microseconds = nullptr;
  PyObject* s_utcoffset = nullptr;
  PyObject* s_tzname = nullptr;
};
DatetimeCache g_dt;

PyObject* intern(const char* s) {
  PyObject* p = PyUnicode_InternFromString(s);
  if (!p) throw PyErrorSet{};
  return p;
}

// Reads an integer attribute such as timedelta.days. A value that does not fit in long long raises
// OverflowError.
int64_t attr_i64(PyObject* o, PyObject* name) {
  Ref v = Ref::check(PyObject_GetAttr(o, name));
  const long long x = PyLong_AsLongLong(v.get());
  if (x == -1 && PyErr_Occurred()) throw PyErrorSet{};
  return x;
}

// A tzinfo that is not timezone.utc but still means UTC (pytz, dateutil,
// zoneinfo's "UTC"): zero offset at this instant and the name "UTC". A zone
// that cannot answer (no such method, arguments it refuses, the abstract
// tzinfo's NotImplementedError) is another zone; any other error propagates.
bool is_other_utc(PyObject* tz, PyObject* dt) {
  // Errors that mean the zone cannot answer. Any other error is rethrown by clear_only.
  const auto not_an_answer = {PyExc_AttributeError, PyExc_TypeError, PyExc_ValueError, PyExc_NotImplementedError};
  Ref offset = Ref::steal(PyObject_CallMethodObjArgs(tz, g_dt.s_utcoffset, dt, nullptr));
  if (!offset) {
    clear_only(not_an_answer);
    return false;
  }
  // If the comparison fails with one of the listed errors, zero is -1 and the zone counts as
  // another zone.
  const int zero = PyObject_RichCompareBool(offset.get(), g_dt.zero_delta, Py_EQ);
  if (zero < 0) clear_only(not_an_answer);
  if (zero != 1) return false;
  Ref name = Ref::steal(PyObject_CallMethodObjArgs(tz, g_dt.s_tzname, dt, nullptr));
  if (!name) {
    clear_only(not_an_answer);
    return false;
  }
  // The name must be a str equal to "UTC". A zero-offset zone named anything else (for example
  // "GMT") is refused.
  return PyUnicode_Check(name.get()) && PyUnicode_CompareWithASCIIString(name.get(), "UTC") == 0;
}

}  // namespace

void init_datetime_cache() {
  // Returns at once if already set up. datetime_type is stored only after every step has
  // succeeded, so a failed call leaves the cache unset and the next call starts over.
  if (g_dt.datetime_type) return;
  Ref mod = Ref::check(PyImport_ImportModule("datetime"));
  Ref dt = Ref::check(PyObject_GetAttrString(mod.get(), "datetime"));
  Ref td = Ref::check(PyObject_GetAttrString(mod.get(), "timedelta"));
  Ref tz = Ref::check(PyObject_GetAttrString(mod.get(), "timezone"));
  Ref utc = Ref::check(PyObject_GetAttrString(tz.get(), "utc"));
  // The epoch carries timezone.utc, so subtracting it from an aware UTC datetime gives the exact
  // elapsed timedelta.
  Ref epoch = Ref::check(PyObject_CallFunction(dt.get(), "iiiiiiiO", 1970, 1, 1, 0, 0, 0, 0, utc.get()));
  Ref zero = Ref::check(PyObject_CallFunction(td.get(), "i", 0));
  g_dt.s_tzinfo = intern("tzinfo");
  g_dt.s_days = intern("days");
  g_dt.s_seconds = intern("seconds");
  g_dt.s_microseconds = intern("microseconds");
  g_dt.s_utcoffset = intern("utcoffset");
  g_dt.s_tzname = intern("tzname");
  g_dt.datetime_type = dt.release();
  g_dt.timedelta_type = td.release();
  g_dt.utc = utc.release();
  g_dt.epoch = epoch.release();
  g_dt.zero_delta = zero.release();
}

double to_f64(PyObject* o) {
  // -1.0 is a valid result, so it only means failure when an error is also set.
  const double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) throw PyErrorSet{};
  return v;
}

int64_t to_i64(PyObject* o) {
  // A plain int skips PyNumber_Index. Other objects go through __index__, so a float raises
  // TypeError instead of being truncated.
  if (PyLong_Check(o)) {
    const long long v = PyLong_AsLongLong(o);
    if (v == -1 && PyErr_Occurred()) throw PyErrorSet{};
    return v;
  }
  Ref idx = Ref::check(PyNumber_Index(o));
  const long long v = PyLong_AsLongLong(idx.get());
  if (v == -1 && PyErr_Occurred()) throw PyErrorSet{};
  return v;
}

uint64_t to_u64(PyObject* o) {
  // PyLong_AsUnsignedLongLong ignores __index__, so go through PyNumber_Index first.
  Ref idx = Ref::check(PyNumber_Index(o));
  const unsigned long long v = PyLong_AsUnsignedLongLong(idx.get());
  // The all-ones value is a valid result, so only a set error marks failure. A negative int makes
  // PyLong_AsUnsignedLongLong raise OverflowError.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PyErrorSet{};
  return v;
}

int32_t to_i32(PyObject* o) {
  const int64_t v = to_i64(o);
  // For example, 2**31 is read as an int64 and then refused here with OverflowError.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    raise(PyExc_OverflowError, "out of range integral type conversion attempted");
  return static_cast<int32_t>(v);
}

bool is_c_type_named(PyTypeObject* type, const char* module, const char* name) {
  PyObject* t = reinterpret_cast<PyObject*>(type);
  // Only a static type whose metatype is exactly type passes. Heap types and types with a custom
  // metaclass return false before any attribute is read.
  if (Py_TYPE(t) != &PyType_Type || (PyType_GetFlags(type) & Py_TPFLAGS_HEAPTYPE)) return false;
  // Both are made from the type's C name, so neither lookup runs Python code.
  Ref m = Ref::check(PyObject_GetAttrString(t, "__module__"));
  if (!PyUnicode_Check(m.get()) || PyUnicode_CompareWithASCIIString(m.get(), module) != 0) return false;
  Ref n = Ref::check(PyObject_GetAttrString(t, "__name__"));
  return PyUnicode_Check(n.get()) && PyUnicode_CompareWithASCIIString(n.get(), name) == 0;
}

bool CTypeName::names(PyTypeObject* type) {
  // Once a type has matched, later calls only compare pointers. A type renamed afterwards will not
  // match again.
  if (found_) return type == found_;
  for (const char* name : names_) {
    // An absent former name is nullptr and is skipped.
    if (name && is_c_type_named(type, module_, name)) {
      // Held, so that the pointer compared from now on names a live type.
      Py_INCREF(reinterpret_cast<PyObject*>(type));
      found_ = type;
      return true;
    }
  }
  return false;
}

bool to_bool(PyObject* o) {
  // Only True, False and numpy's bool scalar are accepted. Ints such as 0 or 1 are refused with a
  // conversion error.
  if (o == Py_True) return true;
  if (o == Py_False) return false;
  // numpy's boolean scalars (numpy.bool_, named numpy.bool since numpy 2) are read through __bool__.
  static CTypeName numpy_bool("numpy", "bool", "bool_");
  if (numpy_bool.names(Py_TYPE(o))) {
    const int t = PyObject_IsTrue(o);
    if (t < 0) throw PyErrorSet{};
    return t == 1;
  }
  raise_conversion(o, "PyBool");
}

std::string to_text(PyObject* o) {
  if (!PyUnicode_Check(o)) raise_conversion(o, "PyString");
  Py_ssize_t n = 0;
  // Embedded NULs are kept because the size is passed along. A str holding lone surrogates cannot
  // be encoded to UTF-8 and fails here.
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (!s) throw PyErrorSet{};
  return std::string(s, static_cast<size_t>(n));
}

std::u32string to_text32(PyObject* o) {
  if (!PyUnicode_Check(o)) raise_conversion(o, "PyString");
  const Py_ssize_t n = PyUnicode_GetLength(o);
  if (n < 0) throw PyErrorSet{};
  std::u32string out(static_cast<size_t>(n), U'\0');
  // Code points are copied one by one without encoding, so lone surrogates survive, unlike in
  // to_text.
  for (Py_ssize_t i = 0; i < n; ++i) out[i] = static_cast<char32_t>(PyUnicode_ReadChar(o, i));
  return out;
}

UtcDateTime to_instant(PyObject* o) {
  const int is_dt = PyObject_IsInstance(o, g_dt.datetime_type);
  if (is_dt < 0) throw PyErrorSet{};
  if (!is_dt) raise_conversion(o, "PyDateTime");
  Ref tz = Ref::check(PyObject_GetAttr(o, g_dt.s_tzinfo));
  // A naive datetime raises TypeError, while an aware datetime in a non-UTC zone raises
  // ValueError.
  if (tz.get() == Py_None) raise_type("expected a datetime with non-None tzinfo");
  // Checked cheapest first: the identity test, then equality with timezone.utc, then asking the
  // zone itself through is_other_utc.
  if (tz.get() != g_dt.utc) {
    const int eq = PyObject_RichCompareBool(tz.get(), g_dt.utc, Py_EQ);
    if (eq < 0) throw PyErrorSet{};
    if (!eq && !is_other_utc(tz.get(), o)) raise(PyExc_ValueError, "expected datetime.timezone.utc");
  }
  // The difference to the epoch is computed from the datetime's own fields;
  // what comes back is validated, since a subclass may override anything.
  Ref delta = Ref::check(PyNumber_Subtract(o, g_dt.epoch));
  const int is_td = PyObject_IsInstance(delta.get(), g_dt.timedelta_type);
  if (is_td < 0) throw PyErrorSet{};
  if (!is_td) raise_type("datetime subtraction did not give a timedelta");
  const int64_t days = attr_i64(delta.get(), g_dt.s_days);
  const int64_t secs = attr_i64(delta.get(), g_dt.s_seconds);
  const int64_t us = attr_i64(delta.get(), g_dt.s_microseconds);
  // A real timedelta keeps seconds in 0..86399 and microseconds in 0..999999. The day bound keeps
  // days*86400 from overflowing.
  if (days < kMinDay || days > kMaxDay || secs < 0 || secs >= UtcDateTime::kSecsPerDay || us < 0 || us > 999999)
    raise(PyExc_ValueError, "datetime out of range");
  // For example, days=1, seconds=3600, us=5 gives {90000, 5000}: seconds since the epoch, plus
  // nanoseconds.
  return UtcDateTime{days * 86400 + secs, static_cast<uint32_t>(us * 1000)};
}

bool is_fixed_utc(PyObject* tz) {
  if (tz == g_dt.utc) return true;
  // Only an object of exactly timezone's type can pass. A subclass might answer the comparison
  // with its own code.
  if (Py_TYPE(tz) != Py_TYPE(g_dt.utc)) return false;
  const int eq = PyObject_RichCompareBool(tz, g_dt.utc, Py_EQ);
  if (eq < 0) throw PyErrorSet{};
  return eq == 1;
}

Duration to_duration(PyObject* o) {
  const int is_td = PyObject_IsInstance(o, g_dt.timedelta_type);
  if (is_td < 0) throw PyErrorSet{};
  if (!is_td) raise_conversion(o, "PyDelta");
  return Duration{attr_i64(o, g_dt.s_days), attr_i64(o, g_dt.s_seconds), attr_i64(o, g_dt.s_microseconds)};
}

Ref attr_if_any(PyObject* o, const char* name) {
  // Gives an empty Ref when the attribute is missing, so callers test it rather than catching an
  // exception.
  Ref v = Ref::steal(PyObject_GetAttrString(o, name));
  if (!v) clear_only({PyExc_AttributeError});
  return v;
}

Py_ssize_t sequence_size(PyObject* o) {
  // A str is tested first because it is itself a sequence and would otherwise be read as a list of
  // characters.
  if (PyUnicode_Check(o)) raise_type("Can't extract `str` to `Vec`");
  if (PyList_Check(o)) return PyList_Size(o);
  if (PyTuple_Check(o)) return PyTuple_Size(o);
  if (!PySequence_Check(o)) raise_conversion(o, "Sequence");
  const Py_ssize_t n = PySequence_Size(o);
  if (n < 0) throw PyErrorSet{};
  return n;
}

Ref next_item(PyObject* iterator) {
  Ref item = Ref::steal(PyIter_Next(iterator));
  // An empty Ref with no error set means the iterator is exhausted.
  if (!item && PyErr_Occurred()) throw PyErrorSet{};
  return item;
}

Ref from_f64(double v) { return Ref::check(PyFloat_FromDouble(v)); }
Ref from_i64(int64_t v) { return Ref::check(PyLong_FromLongLong(v)); }
Ref from_u64(uint64_t v) { return Ref::check(PyLong_FromUnsignedLongLong(v)); }
Ref from_bool(bool v) { return Ref::borrow(v ? Py_True : Py_False); }
Ref none() { return Ref::borrow(Py_None); }

Ref from_text(const std::string& s) {
  // The size is passed explicitly, so the whole string is read, including any NULs. The bytes must
  // be valid UTF-8 or the call fails.
  return Ref::check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

Ref from_instant(const UtcDateTime& t) {
  const CivilFields c = t.civil();
  // Microseconds are nanoseconds/1000, so any sub-microsecond part is dropped.
  return Ref::check(PyObject_CallFunction(g_dt.datetime_type, "iIIIIIIO", c.year, c.month, c.day, c.hour, c.minute,
                                          c.second, c.nanosecond / 1000, g_dt.utc));
}

Ref from_opt_instant(const std::optional<UtcDateTime>& t) { return t ? from_instant(*t) : none(); }

namespace {

// Many datetimes at once (a DataFrame's time columns). The fastest exact
// route is the constructor's pickle form, datetime(<10-byte state>, tzinfo),
// which every CPython keeps so that old pickles load; the maker checks once
// that it gives what fromisoformat gives and otherwise parses ISO texts,
// "YYYY-MM-DDTHH:MM:SS.ffffff+00:00", which still beats the keyword-free
// constructor's argument parsing. Both give tzinfo timezone.utc.
class DatetimeMaker {
 public:
  // The probe runs once per maker, and instant_list makes one maker per call, so the check is paid
  // once per list rather than once per element.
  DatetimeMaker() : parse_(Ref::check(PyObject_GetAttrString(g_dt.datetime_type, "fromisoformat"))) {
    const UtcDateTime probe{1704164645, 6000};  // 2024-01-02T03:04:05.000006Z
    Ref a = from_state(probe.civil());
    // A missing pickle form shows up as TypeError or ValueError and is cleared. Any other error
    // propagates, and a stays empty.
    if (!a) clear_only({PyExc_TypeError, PyExc_ValueError});  // no pickle form here
    Ref b = from_iso(probe.civil());
    // The state route is used only if it gives an exact datetime that equals the ISO result and
    // whose tzinfo is timezone.utc itself.
    if (a && Py_TYPE(a.get()) == reinterpret_cast<PyTypeObject*>(g_dt.datetime_type)) {
      const int same = PyObject_RichCompareBool(a.get(), b.get(), Py_EQ);
      if (same < 0) throw PyErrorSet{};
      use_state_ = same == 1 && same_tzinfo(a.get());
    }
  }

  Ref make(const UtcDateTime& t) {
    const CivilFields c = t.civil();
    // Years outside Python's get the constructor's own error.
    if (c.year < kMinYear || c.year > kMaxYear) return from_instant(t);
    // from_state can return empty. Ref::check turns that into a thrown PyErrorSet.
    if (use_state_) return Ref::check(from_state(c).release());
    return from_iso(c);
  }

 private:
  static Ref from_state(const CivilFields& c) {
    const uint32_t us = c.nanosecond / 1000;
    const char state[10] = {static_cast<char>(c.year >> 8),  static_cast<char>(c.year & 0xff),
                            static_cast<char>(c.month),      static_cast<char>(c.day),
                            static_cast<char>(c.hour),       static_cast<char>(c.minute),
                            static_cast<char>(c.second),     static_cast<char>(us >> 16),
                            static_cast<char>((us >> 8) & 0xff), static_cast<char>(us & 0xff)};
    Ref bytes = Ref::check(PyBytes_FromStringAndSize(state, sizeof state));
    return Ref::steal(PyObject_CallFunctionObjArgs(g_dt.datetime_type, bytes.get(), g_dt.utc, nullptr));
  }

  Ref from_iso(const CivilFields& c) const {
    // The template's digits are overwritten in place. The +00:00 offset stays fixed, and
    // fromisoformat maps it to timezone.utc.
    char text[] = "0000-00-00T00:00:00.000000+00:00";
    digits(text, 4, static_cast<uint32_t>(c.year));
    digits(text + 5, 2, c.month);
    digits(text + 8, 2, c.day);
    digits(text + 11, 2, c.hour);
    digits(text + 14, 2, c.minute);
    digits(text + 17, 2, c.second);
    digits(text + 20, 6, c.nanosecond / 1000);
    // sizeof counts the terminating NUL, hence the -1.
    Ref str = Ref::check(PyUnicode_DecodeLatin1(text, sizeof text - 1, nullptr));
    return Ref::check(PyObject_CallFunctionObjArgs(parse_.get(), str.get(), nullptr));
  }

  static bool same_tzinfo(PyObject* dt) {
    Ref tz = Ref::check(PyObject_GetAttr(dt, g_dt.s_tzinfo));
    return tz.get() == g_dt.utc;
  }

  static void digits(char* at, int width, uint32_t value) {
    // Writes exactly `width` digits from right to left, zero-padded. For example, digits(at, 6, 6)
    // writes "000006".
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  }
  Ref parse_;
  bool use_state_ = false;
};

}  // namespace

Ref instant_list(const std::vector<std::optional<UtcDateTime>>& values) {
  DatetimeMaker maker;
  return list_of(values, [&maker](const std::optional<UtcDateTime>& t) { return t ? maker.make(*t) : none(); });
}

Ref from_duration_seconds(__int128 seconds) {
  // timedelta's range: 999999999 days, 23:59:59.999999 either way.
  constexpr __int128 kMaxSeconds = static_cast<__int128>(999999999) * 86400 + 86399;
  if (seconds > kMaxSeconds || seconds < -kMaxSeconds - 1) {
    // The interpreter's own wording, with the days this duration would have.
    __int128 days = seconds / 86400;
    // Division truncates toward zero, so a negative remainder moves days down by one to floor it.
    // For example, -(10^9*86400+1) seconds gives days=-1000000001.
    if (seconds % 86400 < 0) --days;
    const bool negative = days < 0;
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(days) : days;
    std::string digits;
    do digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10)); while ((magnitude /= 10) != 0);
    raise(PyExc_OverflowError,
          "days=" + std::string(negative ? "-" : "") + digits + "; must have magnitude <= 999999999");
  }
  const int64_t s = static_cast<int64_t>(seconds);
  // Splits by floor division, so -1 second becomes timedelta(days=-1, seconds=86399).
  return Ref::check(PyObject_CallFunction(g_dt.timedelta_type, "LL", static_cast<long long>(floor_div(s, 86400)),
                                          static_cast<long long>(floor_mod(s, 86400))));
}

Ref new_list(Py_ssize_t n) { return Ref::check(PyList_New(n)); }

// Ownership of item moves into the list slot. i must lie within the list's length.
void list_set(PyObject* list, Py_ssize_t i, Ref item) { PyList_SetItem(list, i, item.release()); }

Ref new_dict() { return Ref::check(PyDict_New()); }

void dict_set(const Ref& dict, const char* key, Ref value) {
  // The dict takes its own reference to value. The Ref passed in still releases its own reference
  // when it goes out of scope.
  if (PyDict_SetItemString(dict.get(), key, value.get()) < 0) throw PyErrorSet{};
}

}  // namespace kv::py
