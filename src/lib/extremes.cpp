// Highest and lowest: highestbars, lowestbars, highest, lowest.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::extremes {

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
  r.i = search(s.search, s.src, a[1].i);
}

template <Search search>
void value_step(ExtremeState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  r.f[0] = value_at(s.src, search(s.search, s.src, a[1].i));
}

}  // namespace

const IndicatorDef highestbars_def =
    define<ExtremeState, offset_step<highestbars>>("Incr_fn_highestbars_e727ec", ResultKind::OptInt,
                                                   param::series("_4980_src"), param::length("_4981_length", kDefaultLength));
const IndicatorDef lowestbars_def =
    define<ExtremeState, offset_step<lowestbars>>("Incr_fn_lowestbars_1bbdae", ResultKind::OptInt,
                                                  param::series("_4983_src"), param::length("_4984_length", kDefaultLength));
const IndicatorDef highest_def =
    define<ExtremeState, value_step<highestbars>>("Incr_fn_highest_598164", ResultKind::Float,
                                                  param::series("_4986_src"), param::length("_4987_length", kDefaultLength));
const IndicatorDef lowest_def =
    define<ExtremeState, value_step<lowestbars>>("Incr_fn_lowest_0d3a0e", ResultKind::Float,
                                                 param::series("_4989_src"), param::length("_4990_length", kDefaultLength));

}  // namespace kv::lib::extremes
