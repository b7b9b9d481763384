// Weighted averages: wma, lwma, hma, vwma.
#include <cmath>
#include <string>

#include "core/error.hpp"
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib {

namespace {

constexpr int64_t kDefaultLength = 14;

void wma_step(SourceState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  r.f[0] = wma(s.src, length_or(a[1], kDefaultLength));
}

struct HmaState : IndicatorState {
  using IndicatorState::IndicatorState;
  FloatSeries raw;  // 2 * wma(n / 2) - wma(n), per bar
  FloatSeries src;
};

// The square-root window is undefined for a negative length; refuse it before
// the step records anything.
void hma_validate(const Args& a) {
  const int64_t n = length_or(a[1], kDefaultLength);
  if (n < 0) fail(ErrKind::Value, "_5010_length must not be negative, got " + std::to_string(n));
}

void hma_step(HmaState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t n = length_or(a[1], kDefaultLength);
  const double half = wma(s.src, n / 2);
  const double full = wma(s.src, n);
  s.raw.push((half + half) - full);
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
  const int64_t n = length_or(a[1], kDefaultLength);
  const FloatSeries& volume = bars.volume();
  s.price_volume.push(s.src[0] * volume[0]);
  s.price_volume_sum.update(s.price_volume, n);
  const double m1 = s.price_volume_sum.window_mean(n);
  s.volume_sum.update(volume, n);
  const double m2 = s.volume_sum.window_mean(n);
  r.f[0] = m1 / m2;
}

constexpr ParamKind S = ParamKind::Series, L = ParamKind::Length;

}  // namespace

const IndicatorDef wma_def = define<SourceState, wma_step>(
    "Incr_fn_wma_1f72e3", ResultKind::Float, {{{"_5003_src", S}, {"_5004_length", L}}}, 2);
const IndicatorDef lwma_def = define<SourceState, wma_step>(
    "Incr_fn_lwma_ce8f3d", ResultKind::Float, {{{"_5006_src", S}, {"_5007_length", L}}}, 2);
const IndicatorDef hma_def = define<HmaState, hma_step>(
    "Incr_fn_hma_64a46f", ResultKind::Float, {{{"_5009_src", S}, {"_5010_length", L}}}, 2, &hma_validate);
const IndicatorDef vwma_def =
    define<VwmaState, vwma_step>("Incr_fn_vwma_52a80c", ResultKind::Float, {{{"_5012_src", S}, {"_5013_length", L}}}, 2);

}  // namespace kv::lib
