// Crossings and bar counting: crossover, crossunder, cross, barssince.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::crossings {

namespace {

struct CrossState : IndicatorState {
  using IndicatorState::IndicatorState;
  Previous source1;
  Previous source2;
};

// Compares the current and the previous values of both sources. A NaN current
// value gives na; a NaN (or missing) previous value makes every comparison
// false.
template <bool (*crossed)(double a0, double b0, double a1, double b1)>
void cross_step(CrossState& s, const Args& a, Result& r) {
  const double a0 = a[0].f, b0 = a[1].f;
  const double a1 = s.source1.replace(a0), b1 = s.source2.replace(b0);
  if (rt::na(a0) || rt::na(b0)) {
    r.b = rt::kNa;
    return;
  }
  r.b = crossed(a0, b0, a1, b1) ? rt::kTrue : rt::kFalse;
}

bool crossed_over(double a0, double b0, double a1, double b1) { return a0 > b0 && a1 <= b1; }
bool crossed_under(double a0, double b0, double a1, double b1) { return a0 < b0 && a1 >= b1; }
// Strict on the previous bar: leaving an equality is not a cross here.
bool crossed_either(double a0, double b0, double a1, double b1) {
  return (a0 > b0 && a1 < b1) || (a0 < b0 && a1 > b1);
}

struct BarssinceState : IndicatorState {
  using IndicatorState::IndicatorState;
  OptInt count = OptInt::of(0);
};

// na counts as false.
void barssince_step(BarssinceState& s, const Args& a, Result& r) {
  s.count = a[0].b == rt::kTrue ? OptInt::of(0) : OptInt::of(s.count.value + 1);
  r.i = s.count;
}

}  // namespace

const IndicatorDef barssince_def = define<BarssinceState, barssince_step>(
    "Incr_fn_barssince_9ddc0d", ResultKind::Int, param::condition("_4966_condition"));
const IndicatorDef crossover_def = define<CrossState, cross_step<crossed_over>>(
    "Incr_fn_crossover_6b13f4", ResultKind::BoolNa, param::series("_4971_source1"), param::series("_4972_source2"));
const IndicatorDef crossunder_def = define<CrossState, cross_step<crossed_under>>(
    "Incr_fn_crossunder_2512e6", ResultKind::BoolNa, param::series("_4974_source1"), param::series("_4975_source2"));
const IndicatorDef cross_def = define<CrossState, cross_step<crossed_either>>(
    "Incr_fn_cross_6cac35", ResultKind::BoolNa, param::series("_4977_source1"), param::series("_4978_source2"));

}  // namespace kv::lib::crossings
