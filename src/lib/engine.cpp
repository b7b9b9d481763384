#include "lib/engine.hpp"

namespace kv::lib {

namespace {
int float_count(ResultKind k) {
  switch (k) {
    case ResultKind::Float:
    case ResultKind::FloatInt: return 1;
    case ResultKind::Float2: return 2;
    case ResultKind::Float3: return 3;
    default: return 0;
  }
}
bool has_int(ResultKind k) { return k == ResultKind::OptInt || k == ResultKind::Int || k == ResultKind::FloatInt; }
}  // namespace

void CollectOutput::reserve(size_t n) {
  for (int j = 0; j < float_count(kind_); ++j) f_[j].reserve(n);
  if (has_int(kind_)) i_.reserve(n);
  if (kind_ == ResultKind::BoolNa) b_.reserve(n);
}

void CollectOutput::push(const Result& r) {
  for (int j = 0; j < float_count(kind_); ++j) f_[j].push_back(r.f[j]);
  if (has_int(kind_)) i_.push_back(r.i);
  if (kind_ == ResultKind::BoolNa) b_.push_back(r.b);
  ++size_;
}

Result CollectOutput::at(size_t k) const {
  Result r;
  for (int j = 0; j < float_count(kind_); ++j) r.f[j] = f_[j][k];
  if (has_int(kind_)) r.i = i_[k];
  if (kind_ == ResultKind::BoolNa) r.b = b_[k];
  return r;
}

std::vector<Result> CollectOutput::results() const {
  std::vector<Result> out;
  out.reserve(size_);
  for (size_t k = 0; k < size_; ++k) out.push_back(at(k));
  return out;
}

namespace {
// One step with arguments already checked: collect checks its scalars once.
Result step_checked(const IndicatorDef& def, IndicatorState& state, const Args& args) {
  state.rt.update();
  Result r;
  def.step(state, args, r);
  return r;
}
}  // namespace

Result run_step(const IndicatorDef& def, IndicatorState& state, const Args& args) {
  if (def.validate) def.validate(args);
  return step_checked(def, state, args);
}

CollectOutput run_collect(const IndicatorDef& def, IndicatorState& state, CtxRecord& cursor,
                                const Args& scalars, const CollectInputs& inputs) {
  if (def.validate) def.validate(scalars);
  CollectOutput out(def.result);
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
    out.push(step_checked(def, state, args));
  }
  return out;
}

}  // namespace kv::lib
