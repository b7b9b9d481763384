#pragma once
// One definition per indicator: its parameters with their defaults, its
// state, its compute step and its result kind. The list (indicators.def)
// orders them and names the family file of each; one binding template
// (lib_py.cpp) makes every Python class from them.
#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/ctx.hpp"
#include "runtime/builtin_reads.hpp"
#include "runtime/ctx.hpp"
#include "runtime/series.hpp"

namespace kv::lib {

using rt::BoolNa;
using rt::FloatSeries;
using rt::OptInt;

enum class ParamKind : uint8_t {
  Series,     // float per bar; omitted -> NaN
  Condition,  // bool-or-na per bar; omitted or None -> na
  Length,     // optional int; omitted or None -> the definition's default
  Factor,     // optional float; omitted or None -> the definition's default
  Flag,       // optional bool; omitted or None -> the definition's default
  PlainFloat  // float; omitted -> NaN
};

struct ParamDef {
  const char* name = nullptr;  // "_4994_src"
  ParamKind kind = ParamKind::Series;
};

inline constexpr int kMaxParams = 4;

// A converted argument for one step: Series, Factor and PlainFloat use f,
// Length uses i, Condition and Flag use b. An omitted argument holds its
// default, so a step reads every value as it is. Only a length whose
// definition has no default can be absent: `present` is false then.
struct ArgValue {
  double f = kNaN;
  int64_t i = 0;
  BoolNa b = rt::kNa;
  bool present = true;

  std::optional<int64_t> optional_length() const { return present ? std::optional(i) : std::nullopt; }
};
using Args = std::array<ArgValue, kMaxParams>;

// A parameter of a definition with the value it takes when omitted (or None,
// for the optional kinds).
struct Param {
  ParamDef def;
  ArgValue fallback;
};

// The parameters of a definition, one function per kind.
namespace param {
constexpr Param series(const char* name) { return {{name, ParamKind::Series}, {}}; }
constexpr Param condition(const char* name) { return {{name, ParamKind::Condition}, {}}; }
constexpr Param length(const char* name, int64_t fallback) {
  return {{name, ParamKind::Length}, {.i = fallback}};
}
// A length without a default: omitted or None, the step gets none.
constexpr Param optional_length(const char* name) { return {{name, ParamKind::Length}, {.present = false}}; }
constexpr Param factor(const char* name, double fallback) { return {{name, ParamKind::Factor}, {.f = fallback}}; }
constexpr Param flag(const char* name, bool fallback) {
  return {{name, ParamKind::Flag}, {.b = fallback ? rt::kTrue : rt::kFalse}};
}
constexpr Param plain_float(const char* name) { return {{name, ParamKind::PlainFloat}, {}}; }
}  // namespace param

enum class ResultKind : uint8_t { Float, BoolNa, OptInt, Int, Float2, FloatInt, Float3 };

struct Result {
  std::array<double, 3> f{kNaN, kNaN, kNaN};
  OptInt i;
  BoolNa b = rt::kNa;
};

namespace builtin = rt::builtin;
using rt::HighLowClose;

// The built-in series a step reads: a step that reads any takes them as its
// second parameter, step(State&, Bars<history, recent>, const Args&, Result&),
// and its definition records those series and no others (see BuiltinReads).
// Reading one outside the sets does not compile.
template <rt::BuiltinSet History, rt::BuiltinSet Recent = builtin::kNone>
using Bars = rt::BuiltinReads<History, Recent>;
// A step that reads float series a few bars back at most.
template <rt::BuiltinSet Recent>
using RecentBars = rt::BuiltinReads<builtin::kNone, Recent>;

// Every indicator state starts with its runtime context, which its step sees
// only through its Bars.
struct IndicatorState {
  IndicatorState(SharedCtx c, rt::BuiltinSet recorded, rt::BuiltinSet recent)
      : rt_(std::move(c), recorded, recent) {}
  virtual ~IndicatorState() = default;

 private:
  friend struct StateAccess;
  rt::RuntimeCtx rt_;
};

// The runtime context of a state, for the engine and the step thunks.
struct StateAccess {
  static rt::RuntimeCtx& runtime(IndicatorState& s) { return s.rt_; }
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
  // The arguments of a call that passes none: every parameter's fallback.
  Args defaults;
  ResultKind result;
  // A new state whose runtime context records the series the step reads and
  // the histories of `also_recorded`.
  std::unique_ptr<IndicatorState> (*make)(SharedCtx, rt::BuiltinSet also_recorded);
  // Checks the scalar arguments before anything changes; may be null.
  void (*validate)(const Args&);
  // Appends the inputs to the state's own series and computes the value. The
  // bar has already been recorded in the runtime context.
  void (*step)(IndicatorState&, const Args&, Result&);
};

// A new state for def that records exactly what its step reads.
inline std::unique_ptr<IndicatorState> new_state(const IndicatorDef& def, SharedCtx ctx) {
  return def.make(std::move(ctx), builtin::kNone);
}

// What a step function's type says: its state and the built-in series it reads.
template <class F>
struct StepShape;
template <class S>
struct StepShape<void (*)(S&, const Args&, Result&)> {
  using State = S;
  static constexpr bool takes_bars = false;
  static constexpr rt::BuiltinSet reads = builtin::kNone, reads_recent = builtin::kNone;
};
template <class S, rt::BuiltinSet History, rt::BuiltinSet Recent>
struct StepShape<void (*)(S&, Bars<History, Recent>, const Args&, Result&)> {
  using State = S;
  static constexpr bool takes_bars = true;
  static constexpr rt::BuiltinSet reads = History, reads_recent = Recent;
};

template <class S, rt::BuiltinSet Reads, rt::BuiltinSet Recent>
std::unique_ptr<IndicatorState> make_state(SharedCtx c, rt::BuiltinSet also_recorded) {
  return std::make_unique<S>(std::move(c), static_cast<rt::BuiltinSet>(Reads | also_recorded), Recent);
}

template <auto Step>
void step_thunk(IndicatorState& s, const Args& a, Result& r) {
  using Shape = StepShape<decltype(Step)>;
  auto& state = static_cast<typename Shape::State&>(s);
  if constexpr (Shape::takes_bars)
    Step(state, Bars<Shape::reads, Shape::reads_recent>(StateAccess::runtime(s)), a, r);
  else
    Step(state, a, r);
}

// Builds a definition from a state type, its step and its parameters, in order:
//   define<SmaState, sma_step>("Incr_fn_sma_a116cc", ResultKind::Float,
//                              param::series("_4994_src"), param::length("_4995_length", 14))
// Validate, when given, checks the scalar arguments before anything changes.
template <class S, auto Step, void (*Validate)(const Args&) = nullptr>
constexpr IndicatorDef define(const char* class_name, ResultKind result, std::same_as<Param> auto... params) {
  static_assert(sizeof...(params) <= kMaxParams, "raise kMaxParams");
  using Shape = StepShape<decltype(Step)>;
  static_assert(std::is_same_v<typename Shape::State, S>, "the step takes another state");
  IndicatorDef def{class_name,
                   {},
                   static_cast<int>(sizeof...(params)),
                   {},
                   result,
                   &make_state<S, Shape::reads, Shape::reads_recent>,
                   Validate,
                   &step_thunk<Step>};
  int k = 0;
  ((def.params[k] = params.def, def.defaults[k] = params.fallback, ++k), ...);
  return def;
}

// The registered indicators, in registration order.
struct IndicatorTable {
  const IndicatorDef* const* defs;
  int count;
};
IndicatorTable indicator_table();

}  // namespace kv::lib
