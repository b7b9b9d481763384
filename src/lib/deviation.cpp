// True range and deviation: tr, atr, dev, stdev.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib {

namespace {

constexpr int64_t kDefaultLength = 14;

struct TrState : IndicatorState {
  using IndicatorState::IndicatorState;
};

void tr_step(TrState&, RecentBars<builtin::kHighLowClose> bars, const Args& a, Result& r) {
  r.f[0] = tr(bars.high_low_close(), flag_or(a[0], true));
}

struct AtrClassState : IndicatorState {
  using IndicatorState::IndicatorState;
  AtrState atr;
};

void atr_step(AtrClassState& s, RecentBars<builtin::kHighLowClose> bars, const Args& a, Result& r) {
  r.f[0] = atr(s.atr, bars.high_low_close(), length_or(a[0], kDefaultLength));
}

struct DeviationState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum sum;
  FloatSeries src;
};

void dev_step(DeviationState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  r.f[0] = dev(s.sum, s.src, length_or(a[1], kDefaultLength));
}

// stdev has no default window: without a length the result is NaN.
void stdev_step(DeviationState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const std::optional<int64_t> length = a[1].given ? std::optional(a[1].i) : std::nullopt;
  const std::optional<BoolNa> biased = a[2].given ? std::optional(a[2].b) : std::nullopt;
  r.f[0] = stdev(s.sum, s.src, length, biased);
}

constexpr ParamKind S = ParamKind::Series, L = ParamKind::Length, F = ParamKind::Flag;

}  // namespace

const IndicatorDef dev_def =
    define<DeviationState, dev_step>("Incr_fn_dev_6814e9", ResultKind::Float, {{{"_5015_src", S}, {"_5016_length", L}}}, 2);
const IndicatorDef tr_def = define<TrState, tr_step>("Incr_fn_tr_73a268", ResultKind::Float, {{{"_5018_handle_na", F}}}, 1);
const IndicatorDef atr_def =
    define<AtrClassState, atr_step>("Incr_fn_atr_1bb532", ResultKind::Float, {{{"_5020_length", L}}}, 1);
const IndicatorDef stdev_def = define<DeviationState, stdev_step>(
    "Incr_fn_stdev_453d70", ResultKind::Float, {{{"_5028_src", S}, {"_5029_length", L}, {"_5030_biased", F}}}, 3);

}  // namespace kv::lib
