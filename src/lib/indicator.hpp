#pragma once
// One definition per indicator: its parameters, its state, its compute step
// and its result kind. The table (table.cpp) lists them in registration order
// and one binding template (lib_py.cpp) makes every Python class from them.
#include <array>
#include <cstdint>
#include <memory>

#include "core/ctx.hpp"
#include "runtime/ctx.hpp"
#include "runtime/series.hpp"

namespace kv::lib {

using rt::BoolNa;
using rt::FloatSeries;
using rt::OptInt;

enum class ParamKind : uint8_t {
  Series,     // float per bar; omitted -> NaN
  Condition,  // bool-or-na per bar; omitted -> na
  Length,     // optional int, the indicator's default when omitted
  Factor,     // optional float, the indicator's default when omitted
  Flag,       // optional bool, the indicator's default when omitted
  PlainFloat  // float; omitted -> NaN
};

struct ParamDef {
  const char* name = nullptr;  // "_4994_src"
  ParamKind kind = ParamKind::Series;
};

inline constexpr int kMaxParams = 4;

// A converted argument for one step. Series/Factor/PlainFloat use f,
// Length uses i, Condition/Flag use b; `given` is false when omitted or None.
struct ArgValue {
  double f = kNaN;
  int64_t i = 0;
  BoolNa b = rt::kNa;
  bool given = false;
};
using Args = std::array<ArgValue, kMaxParams>;

inline int64_t length_or(const ArgValue& a, int64_t dflt) { return a.given ? a.i : dflt; }
inline double factor_or(const ArgValue& a, double dflt) { return a.given ? a.f : dflt; }
inline bool flag_or(const ArgValue& a, bool dflt) { return a.given ? a.b == rt::kTrue : dflt; }

enum class ResultKind : uint8_t { Float, BoolNa, OptInt, Int, Float2, FloatInt, Float3 };

struct Result {
  std::array<double, 3> f{kNaN, kNaN, kNaN};
  OptInt i;
  BoolNa b = rt::kNa;
};

// Every indicator state starts with its runtime context.
struct IndicatorState {
  explicit IndicatorState(SharedCtx c) : rt(std::move(c)) {}
  virtual ~IndicatorState() = default;
  // Room for n more steps; states with series of their own may add theirs.
  virtual void reserve_more(uint64_t n) { rt.reserve_more(n); }
  rt::RuntimeCtx rt;
};

// The state of an indicator whose only history is its source.
struct SourceState : IndicatorState {
  using IndicatorState::IndicatorState;
  FloatSeries src;
};

struct IndicatorDef {
  const char* class_name;  // "Incr_fn_sma_a116cc"
  std::array<ParamDef, kMaxParams> params;
  int nparams;
  ResultKind result;
  std::unique_ptr<IndicatorState> (*make)(SharedCtx);
  // Checks the scalar arguments before anything changes; may be null.
  void (*validate)(const Args&);
  // Appends the inputs to the state's own series and computes the value. The
  // bar has already been recorded in the runtime context.
  void (*step)(IndicatorState&, const Args&, Result&);
};

template <class S>
std::unique_ptr<IndicatorState> make_state(SharedCtx c) {
  return std::make_unique<S>(std::move(c));
}

template <class S, void (*Step)(S&, const Args&, Result&)>
void step_thunk(IndicatorState& s, const Args& a, Result& r) {
  Step(static_cast<S&>(s), a, r);
}

// Builds a definition from a state type and its step:
//   define<SmaState, sma_step>("Incr_fn_sma_a116cc", ResultKind::Float, {{"_4994_src", Series}, ...})
template <class S, void (*Step)(S&, const Args&, Result&)>
constexpr IndicatorDef define(const char* class_name, ResultKind result, std::array<ParamDef, kMaxParams> params,
                              int nparams, void (*validate)(const Args&) = nullptr) {
  return IndicatorDef{class_name, params, nparams, result, &make_state<S>, validate, &step_thunk<S, Step>};
}

// The registered indicators, in registration order.
struct IndicatorTable {
  const IndicatorDef* const* defs;
  int count;
};
IndicatorTable indicator_table();

}  // namespace kv::lib
