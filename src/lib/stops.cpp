// Volatility stops: supertrend, Chande Kroll stop.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::stops {

namespace {

struct SupertrendState : IndicatorState {
  using IndicatorState::IndicatorState;
  AtrState atr;
  // The step reads the previous bar's values only: the last of each, NaN
  // before the first bar, as a history read past its start gives.
  double upper = kNaN;  // bands after the ratchet
  double lower = kNaN;
  double trend = kNaN;
  double atr_value = kNaN;
};

// The bands only tighten while the trend holds: the lower band rises, the
// upper band falls, unless the previous close broke through them. The first
// bar compares with 0.0 and has no previous close.
void supertrend_step(SupertrendState& s, RecentBars<builtin::kHighLowClose> bars, const Args& a, Result& r) {
  const double x = a[0].f, factor = a[1].f;
  const std::optional<int64_t> period = a[2].optional_length();

  const double previous_upper = rt::nz(s.upper), previous_lower = rt::nz(s.lower);
  const double previous_trend = s.trend, previous_atr = s.atr_value;
  const double previous_close = bars.recent_close().at<1>();

  const double atr_value = atr(s.atr, bars.high_low_close(), period);
  s.atr_value = atr_value;
  const double up = x + factor * atr_value;
  const double lo = x - factor * atr_value;

  const double lower = (lo > previous_lower || previous_close < previous_lower) ? lo : previous_lower;
  const double upper = (up < previous_upper || previous_close > previous_upper) ? up : previous_upper;
  s.lower = lower;
  s.upper = upper;

  const double close = bars.recent_close().at<0>();
  int64_t direction;
  if (rt::na(previous_atr))  // also the first bar, which has no previous ATR
    direction = 1;
  else if (previous_trend == previous_upper)
    direction = close > upper ? -1 : 1;
  else
    direction = close < lower ? 1 : -1;

  const double value = direction == -1 ? lower : upper;
  s.trend = value;
  r.f[0] = value;
  r.i = OptInt::of(direction);
}

struct ChandeKrollState : IndicatorState {
  using IndicatorState::IndicatorState;
  ExtremeOffsetState highest_high;
  ExtremeOffsetState lowest_low;
  // Both first stops use the same true ranges and length, so one average
  // true range serves for both.
  AtrState atr;
  ExtremeOffsetState short_stop;
  ExtremeOffsetState long_stop;
  FloatSeries high_stop;  // first stops, searched again over the stop length
  FloatSeries low_stop;
};

void chande_kroll_stop_step(ChandeKrollState& s, Bars<builtin::kHigh | builtin::kLow, builtin::kClose> bars,
                            const Args& a, Result& r) {
  const int64_t atr_length = a[0].i;
  const double coeff = a[1].f;
  const int64_t stop_length = a[2].i;

  const double hh = highest_value(s.highest_high, bars.high(), atr_length);
  const double ll = lowest_value(s.lowest_low, bars.low(), atr_length);
  const double atr_value = atr(s.atr, bars.high_low_close(), atr_length);
  s.high_stop.push(hh - coeff * atr_value);
  s.low_stop.push(ll + coeff * atr_value);

  r.f[0] = highest_value(s.short_stop, s.high_stop, stop_length);
  r.f[1] = lowest_value(s.long_stop, s.low_stop, stop_length);
}

}  // namespace

const IndicatorDef supertrend_def = define<SupertrendState, supertrend_step>(
    "Incr_fn_supertrend_544717", ResultKind::FloatInt, param::series("_5034_src"), param::plain_float("_5035_factor"),
    param::optional_length("_5036_atr_period"));
const IndicatorDef chande_kroll_stop_def = define<ChandeKrollState, chande_kroll_stop_step>(
    "Incr_fn_chande_kroll_stop_0ff120", ResultKind::Float2, param::length("_5076_atr_length", 10),
    param::factor("_5077_atr_coeff", 1.0), param::length("_5078_stop_length", 9));

}  // namespace kv::lib::stops
