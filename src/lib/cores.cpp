#include "lib/cores.hpp"

#include <algorithm>
#include <cmath>

namespace kv::lib {

double EmaState::update(const FloatSeries& x, const std::optional<int64_t>& n, const std::optional<double>& alpha) {
  const double a = alpha ? *alpha : (n ? 2.0 / (1.0 + static_cast<double>(*n)) : kNaN);
  ++bar_count;
  double result;
  if (n && bar_count >= *n && !rt::na(last)) {
    const double p = a * x[0];
    const double q = last * (1.0 - a);
    result = (rt::na(p) || rt::na(q)) ? kNaN : q + p;
  } else if (n) {
    seed.update(x, *n);
    result = seed.window_mean(*n);
  } else {
    // Without a window the leaving input is x[0] and the mean is NaN.
    seed.update(x[0], x[0]);
    result = kNaN;
  }
  last = result;
  return result;
}

double swma(const FloatSeries& x) { return swma<FloatSeries>(x); }

namespace {

// A window of n elements that the history can fill: 1 <= n <= x.size().
// Any other window reaches an element that does not exist.
bool window_exists(const FloatSeries& x, int64_t n) { return n >= 1 && static_cast<uint64_t>(n) <= x.size(); }

}  // namespace

double wma(const FloatSeries& x, int64_t n) {
  if (!window_exists(x, n)) return kNaN;
  const double nf = static_cast<double>(n);
  double norm = 0.0, total = 0.0;
  for (int64_t j = 0; j < n; ++j) {
    // The weight (n - j) * n as a float. Both factors are below 2^53 (n is
    // bounded by the history), so the float product rounds the exact integer
    // product once, as its conversion would, without overflowing where the
    // integer product could.
    const double w = static_cast<double>(n - j) * nf;
    norm = norm + w;
    const double v = x[static_cast<uint64_t>(j)];
    if (rt::na(v)) return kNaN;
    total = total + w * v;
  }
  return total / norm;
}

double rate_of_change(const FloatSeries& x, int64_t n) {
  if (n < 0 || static_cast<uint64_t>(n) >= x.size()) return kNaN;
  const double past = x[static_cast<uint64_t>(n)];
  const double d = x[0] - past;
  const double p = 100.0 * d;
  return p / past;
}

namespace {

// The extreme of first and the n - 1 values before newest, NaN values
// skipped (first is a number). beats(v, m) picks v when it is strictly better
// than m and m otherwise, so a NaN v never wins. Four running extremes apart
// keep the comparisons from waiting on each other.
template <class Beats>
double extreme_of(const double* newest, uint64_t n, double first, Beats beats) {
  double m0 = first, m1 = first, m2 = first, m3 = first;
  uint64_t k = 1;
  for (; k + 4 <= n; k += 4) {
    m0 = beats(*(newest - k), m0);
    m1 = beats(*(newest - (k + 1)), m1);
    m2 = beats(*(newest - (k + 2)), m2);
    m3 = beats(*(newest - (k + 3)), m3);
  }
  for (; k < n; ++k) m0 = beats(*(newest - k), m0);
  return beats(beats(m1, m0), beats(m3, m2));
}

template <class Better, class Beats>
OptInt extreme_offset(ExtremeOffsetState& state, const FloatSeries& x, int64_t length, Better better, Beats beats) {
  ++state.bar_count;
  if (state.bar_count < length) return OptInt::none();
  double best = x[0];
  uint64_t best_offset = 0;
  if (length >= 2) {
    // Visiting offsets 1 .. length - 1 in turn, a value at least as good as
    // the best so far replaces it, so the result is the oldest offset holding
    // the extreme. A NaN current value is never replaced, and a NaN older
    // value never counts. Offsets beyond the history do not exist.
    if (rt::na(best)) return OptInt::of(0);
    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(length), x.size());
    const double* newest = x.values().data() + (x.size() - 1);
    const double extreme = extreme_of(newest, end, best, beats);
    for (uint64_t k = end - 1; k >= 1; --k)
      if (*(newest - k) == extreme) return OptInt::of(-static_cast<int64_t>(k));
  } else if (length <= 0) {
    // The visit runs downward from 1 towards length - 1 and stops at 0, the
    // lowest offset there is: x[1] first, then x[0] against itself. A later
    // visit wins a tie, so the current value takes its place back unless the
    // previous one is strictly better: the result is -1 then and 0 otherwise
    // (also when either value is NaN or there is no previous one). There is
    // no warm-up: the bar count is never below such a length.
    for (uint64_t k : {uint64_t{1}, uint64_t{0}}) {
      if (k >= x.size()) continue;
      const double v = x[k];
      if (rt::na(v) || rt::na(best)) continue;
      if (better(v, best)) {
        best = v;
        best_offset = k;
      }
    }
  }
  return OptInt::of(-static_cast<int64_t>(best_offset));
}

}  // namespace

OptInt highestbars(ExtremeOffsetState& state, const FloatSeries& x, int64_t length) {
  return extreme_offset(
      state, x, length, [](double v, double best) { return v >= best; },
      [](double v, double m) { return v > m ? v : m; });
}

OptInt lowestbars(ExtremeOffsetState& state, const FloatSeries& x, int64_t length) {
  return extreme_offset(
      state, x, length, [](double v, double best) { return v <= best; },
      [](double v, double m) { return v < m ? v : m; });
}

double value_at(const FloatSeries& x, OptInt offset) {
  // A result is 0 or negative and never below minus the history length.
  return offset.present ? x[static_cast<uint64_t>(-offset.value)] : kNaN;
}

namespace {

// std::max by value: the same choice (b only when a < b, so a tie keeps a
// and its sign of zero), which the compiler makes without a branch on data
// that has no pattern to predict.
double larger(double a, double b) { return a < b ? b : a; }

}  // namespace

double tr(const HighLowClose& bars, bool handle_na) {
  const rt::RecentView &high = bars.high, &low = bars.low, &close = bars.close;
  const double h = high.at<0>(), l = low.at<0>();
  const bool has_previous = high.size() >= 2 && low.size() >= 2 && close.size() >= 2;
  if (!has_previous || rt::na(high.at<1>()) || rt::na(low.at<1>()) || rt::na(close.at<1>()))
    return handle_na ? h - l : kNaN;
  const double c1 = close.at<1>();
  const double range = h - l, up = std::fabs(h - c1), down = std::fabs(l - c1);
  if (rt::na(range) || rt::na(up) || rt::na(down)) return kNaN;
  return larger(larger(range, up), down);
}

double atr(AtrState& state, const HighLowClose& bars, const std::optional<int64_t>& length) {
  state.tr.push(tr(bars, true));
  std::optional<double> alpha;
  if (length) alpha = 1.0 / static_cast<double>(*length);
  return state.ema.update(state.tr, length, alpha);
}

double dev(RollingSum& sum, const FloatSeries& src, int64_t length) {
  sum.update(src, length);
  const double m = sum.window_mean(length);
  if (rt::na(m) || !window_exists(src, length)) return kNaN;
  double total = 0.0;
  for (uint64_t i = 0; i < static_cast<uint64_t>(length); ++i) {
    const double d = std::fabs(src[i] - m);
    if (rt::na(d)) return kNaN;
    total = total + d;
  }
  return total / static_cast<double>(length);
}

double stdev(RollingSum& sum, const FloatSeries& src, std::optional<int64_t> length, std::optional<BoolNa> biased) {
  if (!length) {
    sum.update(src[0], src[0]);
    return kNaN;
  }
  const int64_t n = *length;
  sum.update(src, n);
  const double m = sum.window_mean(n);
  if (rt::na(m) || !window_exists(src, n)) return kNaN;
  constexpr double kZeroTolerance = 1e-10;
  double total = 0.0;
  for (uint64_t i = 0; i < static_cast<uint64_t>(n); ++i) {
    double d = src[i] - m;
    if (rt::na(d)) return kNaN;
    if (std::fabs(d) <= kZeroTolerance) d = 0.0;
    total = total + d * d;
  }
  const bool divide_by_n = !biased || *biased == rt::kTrue;
  const double divisor = static_cast<double>(divide_by_n ? n : n - 1);  // n >= 1 here
  return std::sqrt(total / divisor);
}

}  // namespace kv::lib
