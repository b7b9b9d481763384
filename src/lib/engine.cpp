/*
 * Drives indicator definitions over bars: run_step validates, updates the runtime context and
 * steps once, while collect_results runs run_collect into a vector sink. PerBarInputs keeps, per
 * series or condition parameter, its index and a view of its array, so each bar's arguments can be
 * filled.
 */
#include "lib/engine.hpp"

namespace kv::lib {

Result run_step(const IndicatorDef& def, IndicatorState& state, const Args& args) {
  if (def.validate) def.validate(args);
  StateAccess::runtime(state).update();
  Result r;
  def.step(state, args, r);
  return r;
}

PerBarInputs::PerBarInputs(const IndicatorDef& def, const CollectInputs& inputs) {
  for (int p = 0; p < def.nparams; ++p) {
    const ParamKind kind = def.params[p].kind;
    if (kind == ParamKind::Series) {
      const auto& v = inputs.series[p];
      // Stores raw pointers, so the CollectInputs must outlive this object and not be resized.
      series_[nseries_++] = {p, v.data(), v.size()};
    } else if (kind == ParamKind::Condition) {
      const auto& v = inputs.conditions[p];
      conditions_[nconditions_++] = {p, v.data(), v.size()};
    }
  }
}

namespace {
struct VectorSink {
  std::vector<Result> out;
  void begin(uint64_t n) { out.reserve(n); }
  void push(const Result& r) { out.push_back(r); }
};
}  // namespace

std::vector<Result> collect_results(const IndicatorDef& def, IndicatorState& state, const Args& scalars,
                                    const CollectInputs& inputs) {
  VectorSink sink;
  run_collect(def, state, scalars, inputs, sink);
  return std::move(sink.out);
}

}  // namespace kv::lib
