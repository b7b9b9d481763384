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

// The results of a collect, kept per element of the result kind only: a
// million-bar run of a float indicator stores 8 bytes a bar, not a whole Result.
class CollectOutput {
 public:
  explicit CollectOutput(ResultKind kind) : kind_(kind) {}
  void reserve(size_t n);
  void push(const Result& r);
  size_t size() const { return size_; }
  Result at(size_t k) const;
  std::vector<Result> results() const;

 private:
  ResultKind kind_;
  size_t size_ = 0;
  std::array<std::vector<double>, 3> f_;
  std::vector<OptInt> i_;
  std::vector<BoolNa> b_;
};

// One computation step on the bar under the cursor. Reads the bar and checks
// the arguments before anything is appended, so a failed step leaves no trace.
Result run_step(const IndicatorDef& def, IndicatorState& state, const Args& args);

// Advance by the one rule, then step, over all remaining bars. List inputs are
// read at the bar's absolute index; past their end NaN (series) or na (condition).
CollectOutput run_collect(const IndicatorDef& def, IndicatorState& state, CtxRecord& cursor,
                                const Args& scalars, const CollectInputs& inputs);

}  // namespace kv::lib
