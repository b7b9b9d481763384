#pragma once
// Averaging and other cores embedded by several indicators. Each keeps the
// exact grouping of float operations, so results agree to the last bit.
//
// Every core reads histories owned by the caller (float series, or built-in
// series through the views of the runtime context) whose last element is the
// current value (x[0]); x[k] is the value k bars back and NaN before the
// start. Lengths are signed and never range-checked: a length at or beyond
// the history gives NaN (or, for the searches, skips the missing offsets), so
// no loop runs further than the history, whatever the length.
#include <cstdint>
#include <optional>
#include <utility>

#include "runtime/builtin_reads.hpp"
#include "runtime/series.hpp"

namespace kv::lib {

using rt::BoolNa;
using rt::FloatSeries;
using rt::HighLowClose;
using rt::OptInt;

// The last step's value of a quantity whose history is read one step back
// only: NaN before the first step, as x[1] of a history is then.
struct Previous {
  double value = kNaN;
  // The previous value; x becomes the new one.
  double replace(double x) { return std::exchange(value, x); }
};

// Sum of the last n inputs, kept incrementally. The window sum is NaN while
// fewer than n numbers have entered since creation; the count never drops, so
// a later NaN input does not bring that wait back.
struct RollingSum {
  int64_t count = 0;  // non-NaN inputs since creation; never decremented
  double sum = 0.0;

  void update(double x0, double leaving) {
    if (!rt::na(x0)) ++count;
    if (!rt::na(sum)) sum = (sum + rt::nz(x0)) - rt::nz(leaving);
  }
  // update with x[0] and x[n] of the caller's series.
  void update(const FloatSeries& x, int64_t n) { update(x[0], x[static_cast<uint64_t>(n)]); }
  double window_sum(int64_t n) const { return count < n ? kNaN : sum; }
  double window_mean(int64_t n) const { return window_sum(n) / static_cast<double>(n); }
};

// Exponential smoothing seeded by the simple moving average: a step takes the
// recursion once n steps have been made and the last result is a number, and
// the seed's window mean otherwise.
struct EmaState {
  int64_t bar_count = 0;
  RollingSum seed;
  double last = kNaN;

  // The optionals are taken by reference: passed by value, the compiler
  // builds each on the stack and reads it back in a wider load than it
  // stored, a stall on every step.
  double update(const FloatSeries& x, const std::optional<int64_t>& n,
                const std::optional<double>& alpha = std::nullopt);
};

// x[K] for a constant K. A view of a few recent values reads it with at<K>(),
// which does not compile for an offset beyond the values it keeps; a
// history reads every offset.
template <uint64_t K, class X>
double bars_back(const X& x) {
  if constexpr (requires { x.template at<0>(); })
    return x.template at<K>();
  else
    return x[K];
}

// Symmetrically weighted average of the last four elements, weights 1, 2, 2,
// 1 (oldest first): x[0]/6 + ((2x[1])/6 + (x[3]/6 + (2x[2])/6)), each term
// divided before the additions. NaN while fewer than four elements exist.
// X is a history read as x[k], or a view of recent values read as at<K>().
template <class X>
double swma(const X& x) {
  const double t3 = bars_back<3>(x) / 6, t2 = (bars_back<2>(x) + bars_back<2>(x)) / 6,
               t1 = (bars_back<1>(x) + bars_back<1>(x)) / 6, t0 = bars_back<0>(x) / 6;
  return t0 + (t1 + (t3 + t2));
}
double swma(const FloatSeries& x);

// Linearly weighted average of x[0] .. x[n-1], the newest weighing n * n and
// the oldest n. NaN when any of them is NaN or missing, and for n <= 0.
// Reads the series only; costs O(n) per call.
double wma(const FloatSeries& x, int64_t n);

// Rate of change in percent over n bars: (100 * (x[0] - x[n])) / x[n].
// NaN when x[n] does not exist (n negative or not below the history length).
double rate_of_change(const FloatSeries& x, int64_t n);

// State of one extreme-offset search; an indicator that searches both the
// highest and the lowest value owns two. A call finds nothing while the calls
// so far, its own included, are fewer than its length.
struct ExtremeOffsetState {
  int64_t bar_count = 0;  // calls so far, warm-up included
};

// Minus the offset of the highest (lowest) value among the current bar and
// the length - 1 bars before it: 0 or negative, absent while fewer than
// `length` calls have been made. NaN values are skipped, ties go to the
// oldest bar, and a NaN current value is never replaced. A length <= 0
// compares only the current and the previous value.
OptInt highestbars(ExtremeOffsetState& state, const FloatSeries& x, int64_t length);
OptInt lowestbars(ExtremeOffsetState& state, const FloatSeries& x, int64_t length);
// The value a search result points at: x[-offset], NaN when absent.
double value_at(const FloatSeries& x, OptInt offset);
// The highest (lowest) value the search finds: value_at of its result.
inline double highest_value(ExtremeOffsetState& state, const FloatSeries& x, int64_t length) {
  return value_at(x, highestbars(state, x, length));
}
inline double lowest_value(ExtremeOffsetState& state, const FloatSeries& x, int64_t length) {
  return value_at(x, lowestbars(state, x, length));
}

// True range of the current bar from the high, low and close series of the
// runtime context (which already holds the current bar). Without a usable
// previous bar it is high - low when handle_na is set, else NaN.
double tr(const HighLowClose& bars, bool handle_na);

// Average true range: the true ranges smoothed as rma (alpha = 1 / length).
struct AtrState {
  EmaState ema;
  FloatSeries tr;  // one true range per call
};
// One step of the average true range; an absent length gives NaN (the true
// range is still recorded). The length is taken by reference, as in EmaState.
double atr(AtrState& state, const HighLowClose& bars, const std::optional<int64_t>& length);

// Mean absolute deviation of the last `length` elements of src from their
// window mean. Updates `sum` with src[0] entering and src[length] leaving;
// call once per step after src received the current input.
double dev(RollingSum& sum, const FloatSeries& src, int64_t length);

// Standard deviation of the last `length` elements of src, deviations of at
// most 1e-10 counting as 0. Divides by length when `biased` is true or
// absent, by length - 1 when it is false or na. Updates `sum` as dev does;
// without a length the input still enters and leaves the sum and the result
// is NaN.
double stdev(RollingSum& sum, const FloatSeries& src, std::optional<int64_t> length,
             std::optional<BoolNa> biased = std::nullopt);

}  // namespace kv::lib
