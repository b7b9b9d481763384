// Weighted averages: wma, lwma, hma, vwma.
#include <cmath>
#include <string>

#include "core/error.hpp"
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::weighted {

namespace {

// Default window length shared by all four definitions below.
constexpr int64_t kDefaultLength = 14;

// Serves both wma_def and lwma_def, so the two give identical results. The source is pushed first
// because wma reads the series' history, the current bar included, over a[1].i bars.
void wma_step(SourceState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  r.f[0] = wma(s.src, a[1].i);
}

struct HmaState : IndicatorState {
  using IndicatorState::IndicatorState;
  // Kept as a series because the final wma reads its last root values, not just the current one.
  FloatSeries raw;  // 2 * wma(n / 2) - wma(n), per bar
  FloatSeries src;
};

// The square-root window is undefined for a negative length; refuse it before
// the step records anything.
void hma_validate(const Args& a) {
  const int64_t n = a[1].i;
  // Running here before any push means a refused call leaves src and raw unchanged.
  if (n < 0) fail(ErrKind::Value, "_5010_length must not be negative, got " + std::to_string(n));
}

void hma_step(HmaState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t n = a[1].i;
  // Integer division truncates, so n = 15 gives a half window of 7.
  const double half = wma(s.src, n / 2);
  const double full = wma(s.src, n);
  s.raw.push((half + half) - full);
  // The cast truncates toward zero, so n = 14 gives sqrt 3.74 and a final window of 3.
  // hma_validate has already rejected a negative n.
  const auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  r.f[0] = wma(s.raw, root);
}

struct VwmaState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum price_volume_sum;
  RollingSum volume_sum;
  FloatSeries price_volume;
  FloatSeries src;
};

void vwma_step(VwmaState& s, Bars<builtin::kVolume> bars, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t n = a[1].i;
  const FloatSeries& volume = bars.volume();
  // Both windows below use the same length n, so dividing the two means gives the volume-weighted
  // average of src over the window.
  s.price_volume.push(s.src[0] * volume[0]);
  s.price_volume_sum.update(s.price_volume, n);
  const double m1 = s.price_volume_sum.window_mean(n);
  s.volume_sum.update(volume, n);
  const double m2 = s.volume_sum.window_mean(n);
  r.f[0] = m1 / m2;
}

}  // namespace

const IndicatorDef wma_def = define<SourceState, wma_step>(
    "Incr_fn_wma_1f72e3", ResultKind::Float, param::series("_5003_src"), param::length("_5004_length", kDefaultLength));
const IndicatorDef lwma_def = define<SourceState, wma_step>(
    "Incr_fn_lwma_ce8f3d", ResultKind::Float, param::series("_5006_src"), param::length("_5007_length", kDefaultLength));
// hma_validate is passed as the third template argument so define runs it ahead of the step.
const IndicatorDef hma_def = define<HmaState, hma_step, &hma_validate>(
    "Incr_fn_hma_64a46f", ResultKind::Float, param::series("_5009_src"), param::length("_5010_length", kDefaultLength));
const IndicatorDef vwma_def = define<VwmaState, vwma_step>(
    "Incr_fn_vwma_52a80c", ResultKind::Float, param::series("_5012_src"), param::length("_5013_length", kDefaultLength));

}  // namespace kv::lib::weighted
