// Ohlcv.resample and Ohlcv.sanity_check.
#include "core/ohlcv_py.hpp"
#include "core/resample.hpp"

namespace kv {

namespace {

using py::Args;
using py::Ref;

// Resamples into a new store at the given timeframe. The source store is only read, under a lock
// held just while resample_bars runs, so the new Python object is built after the lock is
// released.
Ref resample(PyObject* self, const Args& a) {
  ArcOhlcv arc = store_of(self);
  const Timeframe tf = a.convert(0, [](PyObject* o) { return py::copy_of<Timeframe>(o, "Timeframe"); });
  const bool align_utc = a.boolean(1);
  std::vector<OhlcvBar> bars;
  {
    ReadLock l(*arc);
    bars = resample_bars(l.data().bars, tf, align_utc);
  }
  return py::ohlcv_to_py(new_store(std::move(bars), tf));
}

Ref sanity_check(PyObject* self, const Args&) {
  py::SharedRef<PyOhlcv> me(self);
  std::vector<std::string> messages;
  {
    ReadLock l(*me->arc);
    messages = sanity_check_bars(l.data().bars);
  }
  Ref list = py::list_of(messages, py::from_text);
  // The result is the 2-tuple (passed, messages), where passed is true only when the check gave no
  // message; PyTuple_SetItem takes over each released reference.
  Ref result = Ref::check(PyTuple_New(2));
  PyTuple_SetItem(result.get(), 0, py::from_bool(messages.empty()).release());
  PyTuple_SetItem(result.get(), 1, list.release());
  return result;
}

}  // namespace

std::vector<PyMethodDef> ohlcv_resample_methods() {
  return {
      py::method<&resample>("resample", {"timeframe", "align_utc"}),
      py::method<&sanity_check>("sanity_check"),
  };
}

}  // namespace kv
