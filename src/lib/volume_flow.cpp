// Volume flow: accumulation/distribution, Chaikin money flow, balance of power.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::volume_flow {

namespace {

struct AccdistState : IndicatorState {
  using IndicatorState::IndicatorState;
  double accumulated = kNaN;
};

// A bar whose weighted volume is NaN (missing fields, 0 / 0 on a flat bar)
// adds nothing, and a NaN total restarts from 0 at the next bar.
void accdist_step(AccdistState& s, RecentBars<builtin::kHighLowClose | builtin::kVolume> b, const Args&, Result& r) {
  const double h = b.recent_high().at<0>(), l = b.recent_low().at<0>(), c = b.recent_close().at<0>();
  const double v = b.recent_volume().at<0>();
  const double m = (((c - l) - (h - c)) / (h - l)) * v;
  s.accumulated = rt::nz(s.accumulated) + rt::nz(m);
  r.f[0] = s.accumulated;
}

struct ChaikinState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum money_flow_sum;
  RollingSum volume_sum;
  FloatSeries money_flow;  // money-flow volume per bar
};

// A flat bar counts as zero money flow, even with a NaN close or volume.
double money_flow_volume(double h, double l, double c, double v) {
  if ((c == h && c == l) || h == l) return 0.0;
  return ((((c + c) - l) - h) / (h - l)) * v;
}

void chaikin_money_flow_step(ChaikinState& s, Bars<builtin::kVolume, builtin::kHighLowClose> b, const Args& a,
                             Result& r) {
  const int64_t n = a[0].i;
  s.money_flow.push(
      money_flow_volume(b.recent_high().at<0>(), b.recent_low().at<0>(), b.recent_close().at<0>(), b.volume()[0]));
  s.money_flow_sum.update(s.money_flow, n);
  s.volume_sum.update(b.volume(), n);
  r.f[0] = s.money_flow_sum.window_sum(n) / s.volume_sum.window_sum(n);
}

struct BalanceOfPowerState : IndicatorState {
  using IndicatorState::IndicatorState;
};

void balance_of_power_step(BalanceOfPowerState&, RecentBars<builtin::kOpen | builtin::kHighLowClose> b, const Args&,
                           Result& r) {
  r.f[0] =
      (b.recent_close().at<0>() - b.recent_open().at<0>()) / (b.recent_high().at<0>() - b.recent_low().at<0>());
}

}  // namespace

const IndicatorDef accdist_def = define<AccdistState, accdist_step>("Incr_fn_accdist_ae3590", ResultKind::Float);
const IndicatorDef chaikin_money_flow_def = define<ChaikinState, chaikin_money_flow_step>(
    "Incr_fn_chaikin_money_flow_130da8", ResultKind::Float, param::length("_5071_length", 20));
const IndicatorDef balance_of_power_def =
    define<BalanceOfPowerState, balance_of_power_step>("Incr_fn_balance_of_power_872fa9", ResultKind::Float);

}  // namespace kv::lib::volume_flow
