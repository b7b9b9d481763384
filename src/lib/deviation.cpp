// True range and deviation: tr, atr, dev, stdev.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::deviation {

namespace {

constexpr int64_t kDefaultLength = 14;

// No fields: true range reads only the recent high, low and close passed into each step.
struct TrState : IndicatorState {
  using IndicatorState::IndicatorState;
};

void tr_step(TrState&, RecentBars<builtin::kHighLowClose> bars, const Args& a, Result& r) {
  // A flag that is false or na makes the first bar, which has no previous bar, give NaN.
  r.f[0] = tr(bars.high_low_close(), a[0].b == rt::kTrue);
}

struct AtrClassState : IndicatorState {
  using IndicatorState::IndicatorState;
  // Keeps its own series of true ranges, each computed with NaN handling on.
  AtrState atr;
};

void atr_step(AtrClassState& s, RecentBars<builtin::kHighLowClose> bars, const Args& a, Result& r) {
  // The length arrives as an integer and becomes the optional that sets alpha to 1 / length.
  r.f[0] = atr(s.atr, bars.high_low_close(), a[0].i);
}

struct DeviationState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum sum;
  FloatSeries src;
};

// Push first: dev reads src[0] and src[length] of the series holding the current input.
void dev_step(DeviationState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  r.f[0] = dev(s.sum, s.src, a[1].i);
}

// stdev has no default window: without a length the result is NaN.
void stdev_step(DeviationState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  // Window {1, 3} has mean 2 and squared deviations summing to 2: biased gives 1, unbiased sqrt 2,
  // about 1.414.
  r.f[0] = stdev(s.sum, s.src, a[1].optional_length(), a[2].b);
}

}  // namespace

const IndicatorDef dev_def = define<DeviationState, dev_step>(
    "Incr_fn_dev_6814e9", ResultKind::Float, param::series("_5015_src"), param::length("_5016_length", kDefaultLength));
const IndicatorDef tr_def =
    define<TrState, tr_step>("Incr_fn_tr_73a268", ResultKind::Float, param::flag("_5018_handle_na", true));
const IndicatorDef atr_def = define<AtrClassState, atr_step>("Incr_fn_atr_1bb532", ResultKind::Float,
                                                             param::length("_5020_length", kDefaultLength));
// biased defaults to true, so the sum is divided by the length.
const IndicatorDef stdev_def = define<DeviationState, stdev_step>(
    "Incr_fn_stdev_453d70", ResultKind::Float, param::series("_5028_src"), param::optional_length("_5029_length"),
    param::flag("_5030_biased", true));

}  // namespace kv::lib::deviation
