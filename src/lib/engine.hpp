#pragma once
// The per-bar step and the collecting loop of every indicator, without Python.
#include <vector>

#include "core/ctx.hpp"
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

// The series and condition inputs of a collect, read at a bar's absolute
// index: past the end of its array NaN (series) or na (condition).
class PerBarInputs {
 public:
  PerBarInputs(const IndicatorDef& def, const CollectInputs& inputs);
  void fill(Args& args, uint64_t index) const {
    for (int k = 0; k < nseries_; ++k) {
      const Source& s = series_[k];
      args[s.param].f = index < s.size ? s.values[index] : kNaN;
    }
    for (int k = 0; k < nconditions_; ++k) {
      const Condition& c = conditions_[k];
      args[c.param].b = index < c.size ? c.values[index] : rt::kNa;
    }
  }

 private:
  struct Source {
    int param;
    const double* values;
    uint64_t size;
  };
  struct Condition {
    int param;
    const BoolNa* values;
    uint64_t size;
  };
  std::array<Source, kMaxParams> series_{};
  std::array<Condition, kMaxParams> conditions_{};
  int nseries_ = 0;
  int nconditions_ = 0;
};

// Advance the state's cursor by the one rule, then step, over all remaining
// bars, under one borrow of the cursor record for the whole loop.
// sink.begin(n) is called once with the number of bars left, then
// sink.push(result) once per bar, in order; neither may run Python code.
template <class Sink>
void run_collect(const IndicatorDef& def, IndicatorState& state, const Args& scalars, const CollectInputs& inputs,
                 Sink& sink) {
  if (def.validate) def.validate(scalars);
  rt::RuntimeCtx& runtime = StateAccess::runtime(state);
  const PerBarInputs per_bar(def, inputs);
  Args args = scalars;
  kv::ctx::advance_to_end(
      *runtime.handle(),
      [&](uint64_t remaining) {
        sink.begin(remaining);
        runtime.reserve_more(remaining);
      },
      [&](const OhlcvBar& bar, uint64_t index, uint64_t count) {
        per_bar.fill(args, index);
        runtime.record(bar, index, count);
        Result r;
        def.step(state, args, r);
        sink.push(r);
      });
}

// run_collect into a vector, for native callers.
std::vector<Result> collect_results(const IndicatorDef& def, IndicatorState& state, const Args& scalars,
                                    const CollectInputs& inputs);

}  // namespace kv::lib
