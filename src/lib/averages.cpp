// Simple and exponential averages: sma, ema, rma, swma.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib {

namespace {

constexpr int64_t kDefaultLength = 14;

struct SmaState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum sum;
  FloatSeries src;
};

void sma_step(SmaState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t n = length_or(a[1], kDefaultLength);
  s.sum.update(s.src, n);
  r.f[0] = s.sum.window_mean(n);
}

struct EmaClassState : IndicatorState {
  using IndicatorState::IndicatorState;
  EmaState ema;
  FloatSeries src;
};

void ema_step(EmaClassState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  r.f[0] = s.ema.update(s.src, length_or(a[1], kDefaultLength));
}

void rma_step(EmaClassState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t n = length_or(a[1], kDefaultLength);
  r.f[0] = s.ema.update(s.src, n, 1.0 / static_cast<double>(n));
}

struct SwmaState : IndicatorState {
  using IndicatorState::IndicatorState;
  FloatSeries src;
};

void swma_step(SwmaState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  r.f[0] = swma(s.src);
}

constexpr ParamKind S = ParamKind::Series, L = ParamKind::Length;

}  // namespace

const IndicatorDef swma_def = define<SwmaState, swma_step>("Incr_fn_swma_2189bd", ResultKind::Float, {{{"_4992_src", S}}}, 1);
const IndicatorDef sma_def =
    define<SmaState, sma_step>("Incr_fn_sma_a116cc", ResultKind::Float, {{{"_4994_src", S}, {"_4995_length", L}}}, 2);
const IndicatorDef ema_def =
    define<EmaClassState, ema_step>("Incr_fn_ema_67936f", ResultKind::Float, {{{"_4997_src", S}, {"_4998_length", L}}}, 2);
const IndicatorDef rma_def =
    define<EmaClassState, rma_step>("Incr_fn_rma_c2c131", ResultKind::Float, {{{"_5000_src", S}, {"_5001_length", L}}}, 2);

}  // namespace kv::lib
