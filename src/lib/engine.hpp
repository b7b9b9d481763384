#pragma once
// The per-bar step and the collecting loop of every indicator, without Python.
#include <vector>

#include "lib/indicator.hpp"

namespace kv::lib {

// Per-bar inputs of a collect call: one array per series or condition parameter.
struct CollectInputs {
  std::array<std::vector<double>, kMaxParams> series;
  std::array<std::vector<BoolNa>, kMaxParams> conditions;
};

// One computation step on the bar under the cursor. Reads the bar and checks
// the arguments before anything is appended, so a failed step leaves no trace.
Result run_step(const IndicatorDef& def, IndicatorState& state, const Args& args);

// Advance by the one rule, then step, over all remaining bars. List inputs are
// read at the bar's absolute index; past their end NaN (series) or na (condition).
std::vector<Result> run_collect(const IndicatorDef& def, IndicatorState& state, CtxRecord& cursor,
                                const Args& scalars, const CollectInputs& inputs);

}  // namespace kv::lib
