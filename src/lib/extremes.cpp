// Highest and lowest: highestbars, lowestbars, highest, lowest.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib {

namespace {

constexpr int64_t kDefaultLength = 14;

struct ExtremeState : IndicatorState {
  using IndicatorState::IndicatorState;
  ExtremeOffsetState search;
  FloatSeries src;
};

using Search = OptInt (*)(ExtremeOffsetState&, const FloatSeries&, int64_t);

template <Search search>
void offset_step(ExtremeState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  r.i = search(s.search, s.src, length_or(a[1], kDefaultLength));
}

template <Search search>
void value_step(ExtremeState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  r.f[0] = value_at(s.src, search(s.search, s.src, length_or(a[1], kDefaultLength)));
}

constexpr ParamKind S = ParamKind::Series, L = ParamKind::Length;

}  // namespace

const IndicatorDef highestbars_def = define<ExtremeState, offset_step<highestbars>>(
    "Incr_fn_highestbars_e727ec", ResultKind::OptInt, {{{"_4980_src", S}, {"_4981_length", L}}}, 2);
const IndicatorDef lowestbars_def = define<ExtremeState, offset_step<lowestbars>>(
    "Incr_fn_lowestbars_1bbdae", ResultKind::OptInt, {{{"_4983_src", S}, {"_4984_length", L}}}, 2);
const IndicatorDef highest_def = define<ExtremeState, value_step<highestbars>>(
    "Incr_fn_highest_598164", ResultKind::Float, {{{"_4986_src", S}, {"_4987_length", L}}}, 2);
const IndicatorDef lowest_def = define<ExtremeState, value_step<lowestbars>>(
    "Incr_fn_lowest_0d3a0e", ResultKind::Float, {{{"_4989_src", S}, {"_4990_length", L}}}, 2);

}  // namespace kv::lib
