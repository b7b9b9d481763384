#pragma once
// Converters for the argument kinds, one per kind, shared by both modules.
// Each takes a borrowed object and returns a C++ value, or throws PyErrorSet
// with the interpreter's error set. Results to Python are new references.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "py/ref.hpp"

namespace kv::py {

double to_f64(PyObject* o);
int64_t to_i64(PyObject* o);
uint64_t to_u64(PyObject* o);
int32_t to_i32(PyObject* o);
bool to_bool(PyObject* o);
std::string to_text(PyObject* o);
std::u32string to_text32(PyObject* o);
UtcDateTime to_instant(PyObject* o);
// Whether a time zone is UTC at every instant, known from its type alone:
// datetime.timezone itself (no subclass) with a zero offset, which to_instant
// takes as timezone.utc. Runs no Python code.
bool is_fixed_utc(PyObject* tz);
// A timedelta's own fields: days (any sign), seconds (0..86399) and microseconds.
struct Duration {
  int64_t days;
  int64_t seconds;
  int64_t microseconds;
};
Duration to_duration(PyObject* o);

// Sequence of a kind: any sequence except str; elements converted in
// iteration order, which is row order whatever the index (a pandas Series
// answers s[i] by label).
template <class T, class F>
std::vector<T> to_vector(PyObject* o, F&& convert);
// Sequence of floats: as to_vector with to_f64, but one-dimensional float64
// numpy arrays and pandas Series are copied at once, with the same values.
std::vector<double> to_f64_vector(PyObject* o);
// An attribute, or empty when the object has none (AttributeError); any other
// error propagates.
Ref attr_if_any(PyObject* o, const char* name);
Py_ssize_t sequence_size(PyObject* o);  // refuses str and non-sequences
Ref next_item(PyObject* iterator);      // empty at the end

Ref from_f64(double v);
Ref from_i64(int64_t v);
Ref from_u64(uint64_t v);
Ref from_bool(bool v);
Ref from_text(const std::string& s);
Ref none();
Ref from_instant(const UtcDateTime& t);
Ref from_opt_instant(const std::optional<UtcDateTime>& t);
// A new list with one element per value, each as from_opt_instant makes it;
// faster per element than calling from_opt_instant in a loop.
Ref instant_list(const std::vector<std::optional<UtcDateTime>>& values);
Ref from_duration_seconds(__int128 seconds);  // OverflowError past timedelta's range
Ref new_list(Py_ssize_t n);
void list_set(PyObject* list, Py_ssize_t i, Ref item);  // steals item into the slot
// A new list with one element per value, in order, each as to_py makes it.
template <class Values, class ToPy>
Ref list_of(const Values& values, ToPy&& to_py);
Ref new_dict();
void dict_set(const Ref& dict, const char* key, Ref value);

template <class T, class F>
std::vector<T> to_vector(PyObject* o, F&& convert) {
  const Py_ssize_t n = sequence_size(o);
  std::vector<T> out;
  // A list's or tuple's size is its length; any other sequence's __len__ may
  // promise more than it holds, so it only caps the first reserve.
  const bool exact = PyList_Check(o) || PyTuple_Check(o);
  out.reserve(static_cast<size_t>(exact ? n : std::min<Py_ssize_t>(n, 1 << 20)));
  // Each element is owned while it converts, so Python code run by convert
  // cannot pull it out from under it. An exact list is walked by index with
  // its length read again at every step, which is what its own iterator does,
  // so a list that a conversion changes is read as iteration would read it.
  if (PyList_CheckExact(o)) {
    for (Py_ssize_t i = 0; i < PyList_Size(o); ++i) {
      Ref item = Ref::borrow(PyList_GetItem(o, i));
      out.push_back(convert(item.get()));
    }
    return out;
  }
  // A sequence made in C (a range, a broadcast numpy array) yields its items
  // without running Python code, so a signal would wait for the end, which
  // for a long one comes only when memory runs out: the handlers run every
  // so often, and Ctrl-C ends the read.
  Ref it = Ref::check(PyObject_GetIter(o));
  constexpr size_t kItemsPerSignalCheck = size_t{1} << 16;
  for (size_t read = 1; Ref item = next_item(it.get()); ++read) {
    out.push_back(convert(item.get()));
    if (read % kItemsPerSignalCheck == 0 && PyErr_CheckSignals() < 0) throw PyErrorSet{};
  }
  return out;
}

template <class Values, class ToPy>
Ref list_of(const Values& values, ToPy&& to_py) {
  Ref list = new_list(static_cast<Py_ssize_t>(values.size()));
  Py_ssize_t i = 0;
  for (const auto& v : values) list_set(list.get(), i++, to_py(v));
  return list;
}

// Whether `type` is the type that C code named "<module>.<name>". Python code
// cannot make a static (non-heap) type, nor rename one: the interpreter makes
// its __module__ and __name__ from the name given in C. Its metatype must be
// exactly `type`, so that no metaclass answers the two lookups. So this knows
// a C type that Python code cannot fake, and runs no Python code.
bool is_c_type_named(PyTypeObject* type, const char* module, const char* name);

// A C type known by is_c_type_named under its name, or a former one (a
// library may rename a type), remembered once found: a process holds one.
class CTypeName {
 public:
  CTypeName(const char* module, const char* name, const char* former_name = nullptr)
      : module_(module), names_{name, former_name} {}
  bool names(PyTypeObject* type);

 private:
  const char* module_;
  const char* names_[2];
  PyTypeObject* found_ = nullptr;
};

// Datetime objects cached once per process (the limited API has no datetime C API).
void init_datetime_cache();

}  // namespace kv::py
