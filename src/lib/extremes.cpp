// Highest and lowest: highestbars, lowestbars, highest, lowest.
#include "lib/cores.hpp"
#include "lib/defs.hpp"

namespace kv::lib::extremes {

namespace {

// Shared by all four definitions as the length used when the argument is omitted or None.
constexpr int64_t kDefaultLength = 14;

struct ExtremeState : IndicatorState {
  using IndicatorState::IndicatorState;
  ExtremeOffsetState search;
  FloatSeries src;
};

using Search = OptInt (*)(ExtremeOffsetState&, const FloatSeries&, int64_t);

template <Search search>
void offset_step(ExtremeState& s, const Args& a, Result& r) {
  // Pushed before the search so the current bar is part of the window searched with length a[1].i.
  s.src.push(a[0].f);
  // The offset is the result as is; when absent, Python gets None.
  r.i = search(s.search, s.src, a[1].i);
}

template <Search search>
void value_step(ExtremeState& s, const Args& a, Result& r) {
  s.src.push(a[0].f);
  // The same search, but value_at turns the offset into the source value it points at.
  r.f[0] = value_at(s.src, search(s.search, s.src, a[1].i));
}

// The four classes differ in their search, their result and their names only.
template <auto Step>
constexpr IndicatorDef search_def(const char* class_name, ResultKind result, const char* src, const char* length) {
  // The series comes first and the length second, matching a[0] and a[1] in both steps.
  return define<ExtremeState, Step>(class_name, result, param::series(src), param::length(length, kDefaultLength));
}

}  // namespace

const IndicatorDef highestbars_def =
    search_def<offset_step<highestbars>>("Incr_fn_highestbars_e727ec", ResultKind::OptInt, "_4980_src", "_4981_length");
const IndicatorDef lowestbars_def =
    search_def<offset_step<lowestbars>>("Incr_fn_lowestbars_1bbdae", ResultKind::OptInt, "_4983_src", "_4984_length");
const IndicatorDef highest_def =
    search_def<value_step<highestbars>>("Incr_fn_highest_598164", ResultKind::Float, "_4986_src", "_4987_length");
const IndicatorDef lowest_def =
    search_def<value_step<lowestbars>>("Incr_fn_lowest_0d3a0e", ResultKind::Float, "_4989_src", "_4990_length");

}  // namespace kv::lib::extremes
