// Bollinger bands, band width, %B and the commodity channel index.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::bands {

namespace {

constexpr int64_t kBandLength = 20;
constexpr double kBandMult = 2.0;

// The basis and the deviation each own a sum: the cores update theirs
// themselves, and both see the same inputs.
struct BandState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum basis_sum;
  RollingSum deviation_sum;
  FloatSeries src;
};

struct Bands {
  double basis, upper, lower;
};

Bands band_step(BandState& s, const Args& a) {
  s.src.push(a[0].f);
  const int64_t n = a[1].i;
  const double mult = a[2].f;
  s.basis_sum.update(s.src, n);
  const double basis = s.basis_sum.window_mean(n);
  const double spread = mult * stdev(s.deviation_sum, s.src, n, rt::kTrue);
  return {basis, basis + spread, basis - spread};
}

void bollinger_bands_step(BandState& s, const Args& a, Result& r) {
  const Bands b = band_step(s, a);
  r.f[0] = b.upper;
  r.f[1] = b.lower;
}

void bollinger_bands_width_step(BandState& s, const Args& a, Result& r) {
  const Bands b = band_step(s, a);
  r.f[0] = ((b.upper - b.lower) / b.basis) * 100.0;
}

// %B keeps no result history: nothing would read it.
void bollinger_bands_pct_b_step(BandState& s, const Args& a, Result& r) {
  const Bands b = band_step(s, a);
  r.f[0] = (s.src[0] - b.lower) / (b.upper - b.lower);
}

struct CciState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum mean_sum;
  RollingSum deviation_sum;
  FloatSeries src;
};

// A window of equal values has zero deviation and gives 0 / 0, NaN.
void cci_step(CciState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t n = a[1].i;
  s.mean_sum.update(s.src, n);
  const double d = dev(s.deviation_sum, s.src, n);
  const double m = s.mean_sum.window_mean(n);
  r.f[0] = (s.src[0] - m) / (0.015 * d);
}

}  // namespace

const IndicatorDef cci_def = define<CciState, cci_step>("Incr_fn_cci_1931a7", ResultKind::Float, param::series("_5025_src"),
                                                        param::length("_5026_length", 14));
const IndicatorDef bollinger_bands_pct_b_def = define<BandState, bollinger_bands_pct_b_step>(
    "Incr_fn_bollinger_bands_pct_b_122e55", ResultKind::Float, param::series("_5045_src"),
    param::length("_5046_length", kBandLength), param::factor("_5047_mult", kBandMult));
const IndicatorDef bollinger_bands_width_def = define<BandState, bollinger_bands_width_step>(
    "Incr_fn_bollinger_bands_width_077f67", ResultKind::Float, param::series("_5054_src"),
    param::length("_5055_length", kBandLength), param::factor("_5056_mult", kBandMult));
const IndicatorDef bollinger_bands_def = define<BandState, bollinger_bands_step>(
    "Incr_fn_bollinger_bands_30e557", ResultKind::Float2, param::series("_5063_src"),
    param::length("_5064_length", kBandLength), param::factor("_5065_mult", kBandMult));

}  // namespace kv::lib::bands
