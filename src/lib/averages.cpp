// Simple and exponential averages: sma, ema, rma, swma.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::averages {

namespace {

constexpr int64_t kDefaultLength = 14;

// The sum reads its own history of inputs, so the mean stays NaN until n numbers have entered.
struct SmaState : IndicatorState {
  using IndicatorState::IndicatorState;
  RollingSum sum;
  FloatSeries src;
};

void sma_step(SmaState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t n = a[1].i;
  // Must follow the push: the update reads x[0] and x[n] of a series that already holds the
  // current input.
  s.sum.update(s.src, n);
  r.f[0] = s.sum.window_mean(n);
}

// Shared by ema and rma, which differ only in the smoothing factor.
struct EmaClassState : IndicatorState {
  using IndicatorState::IndicatorState;
  EmaState ema;
  FloatSeries src;
};

void ema_step(EmaClassState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  // No alpha is given, so the factor is 2 / (n + 1): n = 14 gives about 0.133.
  r.f[0] = s.ema.update(s.src, a[1].i);
}

void rma_step(EmaClassState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  const int64_t n = a[1].i;
  // rma smooths by 1 / n, about 0.071 for n = 14; both are seeded by the simple average.
  r.f[0] = s.ema.update(s.src, n, 1.0 / static_cast<double>(n));
}

void swma_step(SourceState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  // NaN until four inputs exist.
  r.f[0] = swma(s.src);
}

}  // namespace

// Each definition binds a name, a state type, a step, a result kind and its parameters.
const IndicatorDef swma_def =
    define<SourceState, swma_step>("Incr_fn_swma_2189bd", ResultKind::Float, param::series("_4992_src"));
const IndicatorDef sma_def = define<SmaState, sma_step>("Incr_fn_sma_a116cc", ResultKind::Float, param::series("_4994_src"),
                                                        param::length("_4995_length", kDefaultLength));
const IndicatorDef ema_def = define<EmaClassState, ema_step>("Incr_fn_ema_67936f", ResultKind::Float,
                                                             param::series("_4997_src"),
                                                             param::length("_4998_length", kDefaultLength));
const IndicatorDef rma_def = define<EmaClassState, rma_step>("Incr_fn_rma_c2c131", ResultKind::Float,
                                                             param::series("_5000_src"),
                                                             param::length("_5001_length", kDefaultLength));

}  // namespace kv::lib::averages
