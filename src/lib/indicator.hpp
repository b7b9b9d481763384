#pragma once
// One definition per indicator: its parameters, its state, its compute step
// and its result kind. The table (table.cpp) lists them in registration order
// and one binding template (lib_py.cpp) makes every Python class from them.
#include <array>
#include <cstdint>
#include <memory>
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
  static const rt::RuntimeCtx& runtime(const IndicatorState& s) { return s.rt_; }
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
  rt::BuiltinSet reads;         // the built-in series whose history the step reads
  rt::BuiltinSet reads_recent;  // the float ones it reads a few bars back at most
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

// Builds a definition from a state type and its step:
//   define<SmaState, sma_step>("Incr_fn_sma_a116cc", ResultKind::Float, {{{"_4994_src", Series}, ...}}, 2)
template <class S, auto Step>
constexpr IndicatorDef define(const char* class_name, ResultKind result, std::array<ParamDef, kMaxParams> params,
                              int nparams, void (*validate)(const Args&) = nullptr) {
  using Shape = StepShape<decltype(Step)>;
  static_assert(std::is_same_v<typename Shape::State, S>, "the step takes another state");
  return IndicatorDef{class_name,
                      params,
                      nparams,
                      result,
                      Shape::reads,
                      Shape::reads_recent,
                      &make_state<S, Shape::reads, Shape::reads_recent>,
                      validate,
                      &step_thunk<Step>};
}

// The registered indicators, in registration order.
struct IndicatorTable {
  const IndicatorDef* const* defs;
  int count;
};
IndicatorTable indicator_table();

}  // namespace kv::lib
