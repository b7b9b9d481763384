#include "lib/engine.hpp"

namespace kv::lib {

Result run_step(const IndicatorDef& def, IndicatorState& state, const Args& args) {
  if (def.validate) def.validate(args);
  const OhlcvBar bar = state.rt.current_bar();
  state.rt.record(bar);
  Result r;
  def.step(state, args, r);
  return r;
}

std::vector<Result> run_collect(const IndicatorDef& def, IndicatorState& state, CtxRecord& cursor,
                                const Args& scalars, const CollectInputs& inputs) {
  if (def.validate) def.validate(scalars);
  std::vector<Result> out;
  Args args = scalars;
  while (auto index = kv::ctx::next(cursor)) {
    for (int p = 0; p < def.nparams; ++p) {
      const ParamKind kind = def.params[p].kind;
      if (kind == ParamKind::Series) {
        const auto& v = inputs.series[p];
        args[p].f = *index < v.size() ? v[*index] : kNaN;
        args[p].given = true;
      } else if (kind == ParamKind::Condition) {
        const auto& v = inputs.conditions[p];
        args[p].b = *index < v.size() ? v[*index] : rt::kNa;
        args[p].given = true;
      }
    }
    out.push_back(run_step(def, state, args));
  }
  return out;
}

}  // namespace kv::lib
