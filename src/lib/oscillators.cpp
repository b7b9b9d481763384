// Moving-average oscillators: rsi, macd, price, volume and awesome
// oscillators, Coppock curve.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::oscillators {

namespace {

// Up and down moves are kept as series for the two EMA states; src holds only the previous source.
struct RsiState : IndicatorState {
  using IndicatorState::IndicatorState;
  EmaState up_average;
  EmaState down_average;
  FloatSeries up;
  FloatSeries down;
  Previous src;
};

// The positive part of a - b; NaN when either is NaN.
double positive_move(double a, double b) {
  // A NaN difference fails the comparison and is returned as is.
  const double d = a - b;
  return d < 0.0 ? 0.0 : d;
}

void rsi_step(RsiState& s, const Args& a, Result& r) {
  // replace stores the current source and hands back the one from the bar before, which the moves
  // compare against.
  const double x0 = a[0].f, x1 = s.src.replace(x0);
  // For a previous 10 and a current 12, up gets 2 and down gets 0; a fall swaps them.
  s.up.push(positive_move(x0, x1));
  s.down.push(positive_move(x1, x0));
  const int64_t n = a[1].i;
  const double alpha = 1.0 / static_cast<double>(n);
  const double up = s.up_average.update(s.up, n, alpha);
  const double down = s.down_average.update(s.down, n, alpha);
  // No special case for a zero denominator: U / 0 is +inf, so the index is 100.
  const double rs = up / down;
  // With up 2 and down 1, rs is 2, q is 33.33 and the index 66.67; up and down both zero give NaN.
  const double q = 100.0 / (1.0 + rs);
  r.f[0] = 100.0 - q;
}

// Shared by macd and the price oscillator, which average the same source with two lengths.
struct TwoEmaState : IndicatorState {
  using IndicatorState::IndicatorState;
  EmaState short_average;
  EmaState long_average;
  FloatSeries src;
};

void macd_step(TwoEmaState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  // Both averages read one source series, short length a[1], long a[2].
  const double short_ema = s.short_average.update(s.src, a[1].i);
  const double long_ema = s.long_average.update(s.src, a[2].i);
  r.f[0] = short_ema - long_ema;
}

void price_oscillator_step(TwoEmaState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const double short_ema = s.short_average.update(s.src, a[1].i);
  const double long_ema = s.long_average.update(s.src, a[2].i);
  // The short average as a percentage above the long one: 105 against 100 gives 5.
  r.f[0] = 100.0 * ((short_ema - long_ema) / long_ema);
}

struct VolumeOscillatorState : IndicatorState {
  using IndicatorState::IndicatorState;
  EmaState short_average;
  EmaState long_average;
};

// No source parameter: the averages run over the built-in volume series, which the Bars type makes
// the definition record.
void volume_oscillator_step(VolumeOscillatorState& s, Bars<builtin::kVolume> bars, const Args& a, Result& r) {
  const double short_ema = s.short_average.update(bars.volume(), a[0].i);
  const double long_ema = s.long_average.update(bars.volume(), a[1].i);
  r.f[0] = 100.0 * ((short_ema - long_ema) / long_ema);
}

struct AwesomeState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum fast_sum;
  RollingSum slow_sum;
  Previous difference;
  FloatSeries src;
};

// The defaults pair 5 with the window named slow and 34 with the one named
// fast; the result is the change of (fast mean - slow mean) from the last bar.
void awesome_oscillator_step(AwesomeState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t slow = a[1].i, fast = a[2].i;
  // Both windows are updated every bar before either mean is read.
  s.fast_sum.update(s.src, fast);
  s.slow_sum.update(s.src, slow);
  const double d = s.fast_sum.window_mean(fast) - s.slow_sum.window_mean(slow);
  // With d at 3 now and 2 on the bar before, the result is 1.
  r.f[0] = d - s.difference.replace(d);
}

// roc_sum holds, per bar, the sum of the two rates of change that the weighted average smooths.
struct CoppockState : IndicatorState {
  using IndicatorState::IndicatorState;
  FloatSeries roc_sum;
  FloatSeries src;
};

void coppock_curve_step(CoppockState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t w = a[1].i, long_roc = a[2].i, short_roc = a[3].i;
  s.roc_sum.push(rate_of_change(s.src, long_roc) + rate_of_change(s.src, short_roc));
  // The weighted average runs over the last w sums, w being the first length parameter.
  r.f[0] = wma(s.roc_sum, w);
}

}  // namespace

const IndicatorDef rsi_def = define<RsiState, rsi_step>("Incr_fn_rsi_04f4cd", ResultKind::Float, param::series("_5022_src"),
                                                        param::length("_5023_length", 14));
const IndicatorDef awesome_oscillator_def = define<AwesomeState, awesome_oscillator_step>(
    "Incr_fn_awesome_oscillator_94ccf6", ResultKind::Float, param::series("_5038_src"),
    param::length("_5039_slow_length", 5), param::length("_5040_fast_length", 34));
const IndicatorDef coppock_curve_def = define<CoppockState, coppock_curve_step>(
    "Incr_fn_coppock_curve_4ac932", ResultKind::Float, param::series("_5089_src"), param::length("_5090_wma_length", 10),
    param::length("_5091_long_roc_length", 14), param::length("_5092_short_roc_length", 11));
const IndicatorDef macd_def = define<TwoEmaState, macd_step>("Incr_fn_macd_544e58", ResultKind::Float,
                                                             param::series("_5100_src"),
                                                             param::length("_5101_short_length", 12),
                                                             param::length("_5102_long_length", 26));
const IndicatorDef price_oscillator_def = define<TwoEmaState, price_oscillator_step>(
    "Incr_fn_price_oscillator_24cd8b", ResultKind::Float, param::series("_5105_src"),
    param::length("_5106_short_length", 12), param::length("_5107_long_length", 26));
// With no series parameter, the short length is a[0] and the long one a[1], as the step reads
// them.
const IndicatorDef volume_oscillator_def = define<VolumeOscillatorState, volume_oscillator_step>(
    "Incr_fn_volume_oscillator_96ddad", ResultKind::Float, param::length("_5137_short_length", 5),
    param::length("_5138_long_length", 10));

}  // namespace kv::lib::oscillators
