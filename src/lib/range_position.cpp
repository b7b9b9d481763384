// Range position: aroon, Donchian channel, Williams %R.
#include "lib/cores.hpp"
#include "lib/defs.hpp"
#include "runtime/int.hpp"

namespace kv::lib::range_position {

namespace {

// Two's-complement arithmetic: only lengths near the int64 limits wrap, and
// they must give a value, not undefined behaviour.
int64_t wrapping_add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrapping_mul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

struct AroonState : IndicatorState {
  using IndicatorState::IndicatorState;
  ExtremeOffsetState high_search;
  ExtremeOffsetState low_search;
};

// Whole percent of the window since the extreme: ((n + offset) * 100) / n,
// truncated; NaN for a zero length or during the warm-up.
double aroon_line(int64_t n, OptInt offset) {
  if (n == 0 || !offset.present) return kNaN;
  const int64_t scaled = wrapping_mul(wrapping_add(n, offset.value), 100);
  return static_cast<double>(rt::int_div(OptInt::of(scaled), OptInt::of(n)).value);
}

// The window is the current bar and the n bars before it.
void aroon_step(AroonState& s, Bars<builtin::kHigh | builtin::kLow> bars, const Args& a, Result& r) {
  const int64_t n = a[0].i;
  const int64_t window = wrapping_add(n, 1);
  r.f[0] = aroon_line(n, highestbars(s.high_search, bars.high(), window));
  r.f[1] = aroon_line(n, lowestbars(s.low_search, bars.low(), window));
}

struct DonchianState : IndicatorState {
  using IndicatorState::IndicatorState;
  ExtremeOffsetState low_search;
  ExtremeOffsetState high_search;
};

// The source is a parameter for the signature's sake: the channel does not read it.
void donchian_channel_step(DonchianState& s, Bars<builtin::kHigh | builtin::kLow> bars, const Args& a, Result& r) {
  const int64_t n = a[1].i;
  const double lower = lowest_value(s.low_search, bars.low(), n);
  const double upper = highest_value(s.high_search, bars.high(), n);
  r.f[0] = upper;
  r.f[1] = lower;
  r.f[2] = (lower + upper) * 0.5;
}

struct WilliamsState : IndicatorState {
  using IndicatorState::IndicatorState;
  ExtremeOffsetState high_search;
  ExtremeOffsetState low_search;
};

// Reads the source of the current bar only, so it keeps no history of it.
void williams_pct_r_step(WilliamsState& s, Bars<builtin::kHigh | builtin::kLow> bars, const Args& a, Result& r) {
  const double src = a[0].f;
  const int64_t n = a[1].i;
  const double upper = highest_value(s.high_search, bars.high(), n);
  const double lower = lowest_value(s.low_search, bars.low(), n);
  r.f[0] = (100.0 * (src - upper)) / (upper - lower);
}

}  // namespace

const IndicatorDef aroon_def =
    define<AroonState, aroon_step>("Incr_fn_aroon_12c203", ResultKind::Float2, param::length("_5032_length", 14));
const IndicatorDef donchian_channel_def =
    define<DonchianState, donchian_channel_step>("Incr_fn_donchian_channel_f0f4de", ResultKind::Float3,
                                                 param::series("_5094_src"), param::length("_5095_length", 20));
const IndicatorDef williams_pct_r_def =
    define<WilliamsState, williams_pct_r_step>("Incr_fn_williams_pct_r_39694b", ResultKind::Float,
                                               param::series("_5150_src"), param::length("_5151_length", 14));

}  // namespace kv::lib::range_position
