#include "lib/engine.hpp"

namespace kv::lib {

Result run_step(const IndicatorDef& def, IndicatorState& state, const Args& args) {
  if (def.validate) def.validate(args);
  state.rt.record(state.rt.read());
  Result r;
  def.step(state, args, r);
  return r;
}

std::vector<Result> run_collect(const IndicatorDef& def, IndicatorState& state, CtxRecord& cursor,
                                const Args& scalars, const CollectInputs& inputs) {
  if (def.validate) def.validate(scalars);
  std::vector<Result> out;
  {
    SharedBorrowGuard g(cursor.borrow);
    const uint64_t count = cursor.ohlcv->len();
    const uint64_t first = cursor.is_initialized ? cursor.bar_index + 1 : 0;
    if (first < count) {
      out.reserve(count - first);
      state.reserve_more(count - first);
    }
  }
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
