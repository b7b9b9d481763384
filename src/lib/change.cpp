// Change and accumulation: change, cum, roc.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::change {

namespace {

struct ChangeState : IndicatorState {
  using IndicatorState::IndicatorState;
  Previous src;
};

void change_step(ChangeState& s, const Args& a, Result& r) {
  const double x = a[0].f;
  // On the first step the previous value is NaN, so the change is NaN.
  r.f[0] = x - s.src.replace(x);
}

void roc_step(SourceState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  // NaN until the history holds n + 1 values.
  r.f[0] = rate_of_change(s.src, a[1].i);
}

struct CumState : IndicatorState {
  using IndicatorState::IndicatorState;
  double total = 0.0;
};

// A NaN input makes the total NaN; the next number starts it afresh.
void cum_step(CumState& s, const Args& a, Result& r) {
  const double x = a[0].f;
  // Inputs 2, NaN, 3 give 2, NaN, 3: the NaN total counts as 0 once a number arrives.
  s.total = rt::na(x) ? kNaN : rt::nz(s.total) + x;
  r.f[0] = s.total;
}

}  // namespace

// cum takes no length: it sums every input since creation.
const IndicatorDef cum_def = define<CumState, cum_step>("Incr_fn_cum_c15799", ResultKind::Float, param::series("_4962_src"));
const IndicatorDef change_def =
    define<ChangeState, change_step>("Incr_fn_change_0e0bb9", ResultKind::Float, param::series("_4964_src"));
const IndicatorDef roc_def = define<SourceState, roc_step>("Incr_fn_roc_76cd15", ResultKind::Float,
                                                           param::series("_4968_src"), param::length("_4969_length", 14));

}  // namespace kv::lib::change
