// Range and vigor oscillators: ultimate oscillator, relative vigor index,
// relative volatility index, vortex indicator, choppiness index.
#include <array>
#include <cmath>

#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::vigor {

namespace {

// max and min that give NaN when either side is NaN.
double max_or_nan(double a, double b) { return (rt::na(a) || rt::na(b)) ? kNaN : (a > b ? a : b); }
double min_or_nan(double a, double b) { return (rt::na(a) || rt::na(b)) ? kNaN : (a < b ? a : b); }

// The three windows read the same per-bar buying pressure and true range, so
// they share those two series and keep only their sums apart.
struct UltimateState : IndicatorState {
  using IndicatorState::IndicatorState;
  struct Window {
    RollingSum pressure_sum;
    RollingSum range_sum;
  };
  std::array<Window, 3> windows;  // fast, medium, slow
  FloatSeries pressure;
  FloatSeries range;
};

void ultimate_oscillator_step(UltimateState& s, RecentBars<builtin::kHighLowClose> b, const Args& a, Result& r) {
  const double previous_close = b.recent_close().at<1>();
  const double true_high = max_or_nan(b.recent_high().at<0>(), previous_close);
  const double true_low = min_or_nan(b.recent_low().at<0>(), previous_close);
  s.pressure.push(b.recent_close().at<0>() - true_low);
  s.range.push(true_high - true_low);
  const std::array<int64_t, 3> lengths{a[0].i, a[1].i, a[2].i};
  std::array<double, 3> average{};
  for (size_t w = 0; w < 3; ++w) {
    UltimateState::Window& win = s.windows[w];
    win.pressure_sum.update(s.pressure, lengths[w]);
    win.range_sum.update(s.range, lengths[w]);
    average[w] = win.pressure_sum.window_sum(lengths[w]) / win.range_sum.window_sum(lengths[w]);
  }
  r.f[0] = (100.0 * ((4.0 * average[0] + 2.0 * average[1]) + average[2])) / 7.0;
}

// The history of a[k] - b[k], for two built-in series recorded at the same
// steps: computed on read, the same bits a stored history of the
// differences would hold.
struct Difference {
  rt::RecentView a;
  rt::RecentView b;
  template <uint64_t K>
  double at() const {
    return a.at<K>() - b.at<K>();
  }
};

struct VigorState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum numerator_sum;
  RollingSum denominator_sum;
  FloatSeries numerator;    // swma of close - open
  FloatSeries denominator;  // swma of high - low
};

// swma reads the differences of the current bar and the three before it.
void relative_vigor_index_step(VigorState& s, RecentBars<builtin::kOpen | builtin::kHighLowClose> b, const Args& a,
                               Result& r) {
  const int64_t n = a[0].i;
  s.numerator.push(swma(Difference{b.recent_close(), b.recent_open()}));
  s.numerator_sum.update(s.numerator, n);
  s.denominator.push(swma(Difference{b.recent_high(), b.recent_low()}));
  s.denominator_sum.update(s.denominator, n);
  r.f[0] = s.numerator_sum.window_sum(n) / s.denominator_sum.window_sum(n);
}

struct VolatilityState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum deviation_sum;
  EmaState upward_average;
  EmaState downward_average;
  FloatSeries upward;
  FloatSeries downward;
  FloatSeries src;
};

// The deviation goes to the upward side unless the source fell or stayed,
// and to the downward side unless it rose; an unknown change counts as both.
void relative_volatility_index_step(VolatilityState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const FloatSeries& x = s.src;
  const int64_t n = a[1].i;
  const double sd = stdev(s.deviation_sum, x, n, rt::kTrue);
  const double change = x[0] - x[1];
  s.upward.push(change <= 0.0 ? 0.0 : sd);
  const double up = s.upward_average.update(s.upward, n);
  s.downward.push(x[0] > x[1] ? 0.0 : sd);
  const double down = s.downward_average.update(s.downward, n);
  r.f[0] = 100.0 * (up / (up + down));
}

struct VortexState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum upward_sum;
  RollingSum downward_sum;
  RollingSum range_sum;
  AtrState atr;  // length 1: the bar's true range while no NaN occurs
  FloatSeries upward;
  FloatSeries downward;
  FloatSeries range;
};

void vortex_indicator_step(VortexState& s, RecentBars<builtin::kHighLowClose> b, const Args& a, Result& r) {
  const int64_t n = a[0].i;
  s.upward.push(std::fabs(b.recent_high().at<0>() - b.recent_low().at<1>()));
  s.upward_sum.update(s.upward, n);
  s.downward.push(std::fabs(b.recent_low().at<0>() - b.recent_high().at<1>()));
  s.downward_sum.update(s.downward, n);
  s.range.push(atr(s.atr, b.high_low_close(), 1));
  s.range_sum.update(s.range, n);
  const double range = s.range_sum.window_sum(n);
  r.f[0] = s.upward_sum.window_sum(n) / range;
  r.f[1] = s.downward_sum.window_sum(n) / range;
}

struct ChoppinessState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum range_sum;
  AtrState atr;  // length 1: the bar's true range while no NaN occurs
  FloatSeries range;
  ExtremeOffsetState highest_high;
  ExtremeOffsetState lowest_low;
};

void choppiness_index_step(ChoppinessState& s, Bars<builtin::kHigh | builtin::kLow, builtin::kClose> b, const Args& a,
                           Result& r) {
  const int64_t n = a[0].i;
  s.range.push(atr(s.atr, b.high_low_close(), 1));
  s.range_sum.update(s.range, n);
  const double hh = highest_value(s.highest_high, b.high(), n);
  const double ll = lowest_value(s.lowest_low, b.low(), n);
  const double q = s.range_sum.window_sum(n) / (hh - ll);
  const double c = 100.0 * std::log10(q);
  r.f[0] = c / std::log10(static_cast<double>(n));
}

}  // namespace

const IndicatorDef choppiness_index_def = define<ChoppinessState, choppiness_index_step>(
    "Incr_fn_choppiness_index_cd04d9", ResultKind::Float, param::length("_5087_length", 14));
const IndicatorDef relative_vigor_index_def = define<VigorState, relative_vigor_index_step>(
    "Incr_fn_relative_vigor_index_c30368", ResultKind::Float, param::length("_5112_length", 14));
const IndicatorDef relative_volatility_index_def = define<VolatilityState, relative_volatility_index_step>(
    "Incr_fn_relative_volatility_index_5833ee", ResultKind::Float, param::series("_5114_src"),
    param::length("_5115_length", 14));
const IndicatorDef ultimate_oscillator_def = define<UltimateState, ultimate_oscillator_step>(
    "Incr_fn_ultimate_oscillator_b53ab4", ResultKind::Float, param::length("_5125_fast_length", 7),
    param::length("_5126_medium_length", 14), param::length("_5127_slow_length", 28));
const IndicatorDef vortex_indicator_def = define<VortexState, vortex_indicator_step>(
    "Incr_fn_vortex_indicator_5c6ac1", ResultKind::Float2, param::length("_5143_length", 14));

}  // namespace kv::lib::vigor
