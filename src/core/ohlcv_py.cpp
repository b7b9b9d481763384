// Python class Ohlcv: a handle on a shared bar store. Arguments are converted
// before a store lock is taken, and no Python object is made while one is held.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/ohlcv_py.hpp"
#include "core/types_py.hpp"

namespace kv {

namespace py {
// Wraps the store handle in a new Python Ohlcv object. Only the shared pointer is moved in; the
// bars are not copied.
Ref ohlcv_to_py(ArcOhlcv arc) { return wrap(PyOhlcv{std::move(arc)}); }
}  // namespace py

// The SharedRef is held only long enough to copy the shared pointer out. Callers then lock the
// store itself, not the Python object.
ArcOhlcv store_of(PyObject* self) {
  py::SharedRef<PyOhlcv> o(self);
  return o->arc;
}

namespace {

using py::Args;
using py::Ref;

std::vector<OhlcvBar> bars_from_sequence(PyObject* seq) { return py::to_vector<OhlcvBar>(seq, py::bar_from_py); }

// Ohlcv() takes no arguments and starts with an empty store and a default timeframe.
Ref ohlcv_new(PyTypeObject*, const Args&) { return py::ohlcv_to_py(new_store()); }

Ref from_bars(PyObject*, const Args& a) {
  return py::ohlcv_to_py(new_store(a.convert(0, bars_from_sequence)));
}

// The length is read under its own short lock because PySlice_Unpack can call into Python through
// __index__, and no store lock may be held across that. For ten bars, slice(-3, None) is adjusted
// to start 7 and stop 10.
Ref slice(PyObject* self, const Args& a) {
  ArcOhlcv arc = store_of(self);
  PyObject* s = a.convert(0, [](PyObject* o) {
    if (!PySlice_Check(o)) py::raise_conversion(o, "PySlice");
    return o;
  });
  uint64_t length;
  {
    ReadLock l(*arc);
    length = l.data().bars.size();
  }
  Py_ssize_t start, stop, step;
  if (PySlice_Unpack(s, &start, &stop, &step) < 0) throw py::PyErrorSet{};
  PySlice_AdjustIndices(static_cast<Py_ssize_t>(length), &start, &stop, step);
  // The step is checked after the adjustment, so a slice with a negative step raises ValueError
  // before any bars are copied.
  if (step < 0) py::raise(PyExc_ValueError, "Negative step is not supported");
  ArcOhlcv made;
  {
    // The bars and the timeframe are copied together under one read lock, so the new store keeps
    // the source's timeframe.
    ReadLock l(*arc);
    auto bars = slice_bars(l.data().bars, static_cast<uint64_t>(start), static_cast<uint64_t>(stop));
    made = new_store(std::move(bars), l.data().timeframe);
  }
  // The Python object is made only once the lock is released.
  return py::ohlcv_to_py(std::move(made));
}

// The first (or last) `count` bars in a new store, made once the lock is released.
Ref end_bars(PyObject* self, const Args& a, bool last) {
  ArcOhlcv arc = store_of(self);
  const uint64_t count = a.u64(0);
  ArcOhlcv made;
  {
    ReadLock l(*arc);
    const auto& bars = l.data().bars;
    // count is clamped to the number of bars, so asking for five of three bars gives all three and
    // asking for zero gives an empty store.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bars.size()));
    const auto first = last ? bars.end() - n : bars.begin();
    made = new_store(std::vector<OhlcvBar>(first, first + n), l.data().timeframe);
  }
  return py::ohlcv_to_py(std::move(made));
}

Ref head(PyObject* self, const Args& a) { return end_bars(self, a, false); }
Ref tail(PyObject* self, const Args& a) { return end_bars(self, a, true); }

// The new Python object shares the same store, so a push through either object is seen through
// both.
Ref copy(PyObject* self, const Args&) { return py::ohlcv_to_py(store_of(self)); }
// Its own entry, so that its argument errors name "ref".
Ref ref(PyObject* self, const Args& a) { return copy(self, a); }

// Registered as both the mapping length and the sequence length, so len() and truth testing go
// through it.
Py_ssize_t length(PyObject* self) {
  ArcOhlcv arc = store_of(self);
  ReadLock l(*arc);
  return static_cast<Py_ssize_t>(l.data().bars.size());
}

// The key is converted to int32 before the store is read. A conversion error names the argument
// "index", and an index that is out of range gives None instead of IndexError.
Ref getitem(PyObject* self, PyObject* key) {
  ArcOhlcv arc = store_of(self);
  const int32_t index = py::convert_named("index", key, py::to_i32);
  auto bar = ArcOhlcvReader(arc).at(index);
  return bar ? py::bar_to_py(*bar) : py::none();
}

Ref get_timeframe(PyObject* self) {
  ArcOhlcv arc = store_of(self);
  Timeframe tf;
  {
    ReadLock l(*arc);
    tf = l.data().timeframe;
  }
  return py::wrap(tf);
}

// The value is converted before the write lock is taken, so a failed conversion leaves the
// timeframe unchanged.
void set_timeframe(PyObject* self, PyObject* value, const char* name) {
  const Timeframe tf =
      py::convert_named(name, value, [](PyObject* o) { return py::copy_of<Timeframe>(o, "Timeframe"); });
  ArcOhlcv arc = store_of(self);
  WriteLock l(*arc);
  l.data().timeframe = tf;
}

// One bar field of every bar, copied under the lock and made Python objects after it.
template <auto Field, auto ToPy>
Ref column(PyObject* self) {
  using Value = std::remove_cvref_t<decltype(std::declval<const OhlcvBar&>().*Field)>;
  ArcOhlcv arc = store_of(self);
  std::vector<Value> values;
  {
    ReadLock l(*arc);
    values.reserve(l.data().bars.size());
    for (const auto& b : l.data().bars) values.push_back(b.*Field);
  }
  return py::list_of(values, ToPy);
}

// Copied under the read lock; the list is made after it is released.
Ref get_bars(PyObject* self) { return py::list_of(ArcOhlcvReader(store_of(self)).bars(), py::bar_to_py); }

// The bar is converted first, because conversion runs Python code and no store lock may be held
// during that.
Ref push(PyObject* self, const Args& a) {
  ArcOhlcv arc = store_of(self);
  const OhlcvBar bar = a.convert(0, py::bar_from_py);
  WriteLock l(*arc);
  l.data().bars.push_back(bar);
  return py::none();
}

Ref push_many(PyObject* self, const Args& a) {
  ArcOhlcv arc = store_of(self);
  std::vector<OhlcvBar> bars = a.convert(0, bars_from_sequence);
  WriteLock l(*arc);
  auto& dst = l.data().bars;
  dst.insert(dst.end(), bars.begin(), bars.end());
  return py::none();
}

// Copying the source bars and releasing the read lock before taking the write lock matters when
// two Ohlcv objects share one store, for example after copy(). Holding the read lock while asking
// for the writer side would fail as re-entry.
Ref extend(PyObject* self, const Args& a) {
  // Receiver exclusively, other shared: extending an object with itself is refused.
  py::ExclusiveRef<PyOhlcv> me(self);
  PyObject* other = a.convert(0, [](PyObject* o) { return py::instance<PyOhlcv>(o, "Ohlcv"), o; });
  std::vector<OhlcvBar> bars;
  {
    py::SharedRef<PyOhlcv> src(other);
    ReadLock l(*src->arc);
    bars = l.data().bars;
  }
  WriteLock l(*me->arc);
  auto& dst = l.data().bars;
  dst.insert(dst.end(), bars.begin(), bars.end());
  return py::none();
}

// std::sort is not stable, so bars with equal open times may change their relative order. The
// descending order swaps the arguments of the same comparison.
Ref sort(PyObject* self, const Args& a) {
  ArcOhlcv arc = store_of(self);
  const bool ascending = a.boolean(0);
  WriteLock l(*arc);
  auto& bars = l.data().bars;
  // Absent open times order before every instant.
  auto earlier = [](const OhlcvBar& x, const OhlcvBar& y) { return x.open_time < y.open_time; };
  if (ascending)
    std::sort(bars.begin(), bars.end(), earlier);
  else
    std::sort(bars.begin(), bars.end(), [&](const OhlcvBar& x, const OhlcvBar& y) { return earlier(y, x); });
  return py::none();
}

Ref reverse(PyObject* self, const Args&) {
  ArcOhlcv arc = store_of(self);
  WriteLock l(*arc);
  std::reverse(l.data().bars.begin(), l.data().bars.end());
  return py::none();
}

Ref clear(PyObject* self, const Args&) {
  ArcOhlcv arc = store_of(self);
  WriteLock l(*arc);
  l.data().bars.clear();
  return py::none();
}

// Removes the last (or first) bar and returns it; None on an empty store.
Ref take_bar(PyObject* self, bool first) {
  ArcOhlcv arc = store_of(self);
  std::optional<OhlcvBar> bar;
  {
    WriteLock l(*arc);
    auto& bars = l.data().bars;
    if (!bars.empty()) {
      const auto at = first ? bars.begin() : bars.end() - 1;
      bar = *at;
      bars.erase(at);
    }
  }
  return bar ? py::bar_to_py(*bar) : py::none();
}

Ref pop(PyObject* self, const Args&) { return take_bar(self, false); }
Ref shift(PyObject* self, const Args&) { return take_bar(self, true); }

// Iteration: copies of bars 0..len-1, ending at the length. Once ended it
// stays ended, as Python's iterators do, also when bars are pushed later.
struct OhlcvIter {
  ArcOhlcv arc;
  uint64_t next = 0;
  bool done = false;
};

// Each step takes its own read lock through get(), so bars pushed before the end is reached are
// still yielded. The done flag makes StopIteration repeat on every call after the end.
Ref iter_next(PyObject* self) {
  py::ExclusiveRef<OhlcvIter> it(self);
  auto bar = it->done ? std::nullopt : ArcOhlcvReader(it->arc).get(it->next);
  if (!bar) {
    it->done = true;
    py::raise(PyExc_StopIteration, "No more items");
  }
  ++it->next;
  return py::bar_to_py(*bar);
}

Ref iter_self(PyObject* self) { return Ref::borrow(self); }

// The type is built once and cached. It has no constructor, so iterators come only from
// Ohlcv.__iter__.
PyTypeObject* ohlcv_iter_type() {
  if (auto* type = py::type_of<OhlcvIter>()) return type;
  py::TypeBuilder b("kelvane_core.OhlcvIter", nullptr);
  b.no_constructor().slot<Py_tp_iter, &iter_self>().slot<Py_tp_iternext, &iter_next>();
  return py::finish_type<OhlcvIter>(b);
}

// OhlcvIter starts at index 0, and its done flag starts false from its member initializer.
Ref iter(PyObject* self) { return py::wrap(OhlcvIter{store_of(self), 0}); }

}  // namespace

// The iterator type is built first so that it exists before any Ohlcv is iterated.
PyTypeObject* ohlcv_type() {
  if (auto* type = py::type_of<PyOhlcv>()) return type;
  ohlcv_iter_type();
  py::TypeBuilder b("kelvane_core.Ohlcv");
  b.constructor<&ohlcv_new>({})
      .methods({
          py::static_method<&from_bars>("from_bars", {"bars"}),
          py::method<&slice>("slice", {"slice"}),
          py::method<&head>("head", {"count"}),
          py::method<&tail>("tail", {"count"}),
          py::method<&copy>("copy"),
          py::method<&ref>("ref"),
          py::method<&extend>("extend", {"other"}),
          py::method<&sort>("sort", {"ascending"}),
          py::method<&reverse>("reverse"),
          py::method<&clear>("clear"),
          py::method<&pop>("pop"),
          py::method<&shift>("shift"),
          py::method<&push>("push", {"bar"}),
          py::method<&push_many>("push_many", {"bars"}),
      })
      .methods(ohlcv_extra_methods())
      .properties({
          py::property<&get_timeframe, &set_timeframe>("timeframe"),
          py::property<&column<&OhlcvBar::open_time, &py::from_opt_instant>>("open_time"),
          py::property<&column<&OhlcvBar::close_time, &py::from_opt_instant>>("close_time"),
          py::property<&column<&OhlcvBar::open, &py::from_f64>>("open"),
          py::property<&column<&OhlcvBar::high, &py::from_f64>>("high"),
          py::property<&column<&OhlcvBar::low, &py::from_f64>>("low"),
          py::property<&column<&OhlcvBar::close, &py::from_f64>>("close"),
          py::property<&column<&OhlcvBar::volume, &py::from_f64>>("volume"),
          py::property<&get_bars>("bars"),
      })
      .slot<Py_tp_iter, &iter>()
      .slot<Py_mp_length, &length>()
      .slot<Py_sq_length, &length>()
      .slot<Py_mp_subscript, &getitem>();
  return py::finish_type<PyOhlcv>(b);
}

}  // namespace kv
