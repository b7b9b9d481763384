#pragma once
// The runtime context of one indicator: at every computation step, records
// the bar under the shared cursor in the built-in series it is made for.
#include "core/ctx.hpp"
#include "runtime/builtins.hpp"
#include "runtime/recent.hpp"
#include "runtime/series.hpp"

namespace kv::rt {

// The history of a price derived from a bar's high, low and close. Each
// element is a pure function of the same bar's elements of those series, so
// it is computed from them on read, with the grouping a step would use to
// write it, instead of being stored a second time: the same bits, a third
// less memory per recorded bar.
class DerivedPriceSeries {
 public:
  enum class Kind { Hl2, Hlc3, Hlcc4 };
  DerivedPriceSeries(Kind kind, const FloatSeries& high, const FloatSeries& low, const FloatSeries& close)
      : kind_(kind), high_(high), low_(low), close_(close) {}
  static double of(Kind kind, double high, double low, double close) {
    switch (kind) {
      case Kind::Hl2: return (high + low) * 0.5;
      case Kind::Hlc3: return ((high + low) + close) / 3.0;
      case Kind::Hlcc4: break;
    }
    return (((high + low) + close) + close) * 0.25;
  }
  // k bars back; NaN past the start, like any float series.
  double operator[](uint64_t k) const { return of(kind_, high_[k], low_[k], close_[k]); }
  uint64_t size() const { return close_.size(); }

 private:
  Kind kind_;
  const FloatSeries& high_;
  const FloatSeries& low_;
  const FloatSeries& close_;
};

// The built-in series, recorded at every computation step from the bar under
// the cursor. A context records the series it is made for and no others (an
// indicator's those its step reads); the ones it does not record stay empty.
// Of the float series read only a few bars back (`recent`), it keeps the last
// values where it records no history.
class RuntimeCtx {
 public:
  // Kept on purpose: by default a context records all twelve series. No
  // indicator's context does (each records what its step reads); the tests
  // check every indicator against this full form.
  explicit RuntimeCtx(SharedCtx ctx, BuiltinSet readable = builtin::kAll, BuiltinSet recent = builtin::kNone)
      : ctx_(std::move(ctx)),
        recorded_(recorded_for(readable)),
        stored_(stored_for(readable)),
        recent_only_(static_cast<BuiltinSet>(recent & builtin::kFloats & ~recorded_)) {}
  // The derived series refer to this context's own series.
  RuntimeCtx(const RuntimeCtx&) = delete;
  RuntimeCtx& operator=(const RuntimeCtx&) = delete;

  // One computation step of the runtime: records the bar under the cursor.
  // Fails, changing nothing, when there is none, even when nothing is recorded.
  void update() {
    kv::ctx::with_current(*ctx_, [this](const OhlcvBar& bar, uint64_t index, uint64_t count) {
      record(bar, index, count);
    });
  }
  // Records one bar (one element in each recorded series): the bar, its
  // index and the store's bar count.
  void record(const OhlcvBar& bar, uint64_t index, uint64_t count) {
    if (stored_ != builtin::kNone) record_stored(bar, index, count);
    if (recent_only_ != builtin::kNone) recent_.push(bar);
  }
  // Room for n more bars in every recorded series, so a long run does not regrow them.
  void reserve_more(uint64_t n);
  BuiltinSet recorded() const { return recorded_; }
  // A float series (one of open .. volume) read a few bars back at most.
  template <BuiltinSet Series>
  RecentView recent() const {
    using namespace builtin;
    static_assert(Series == kOpen || Series == kHigh || Series == kLow || Series == kClose || Series == kVolume);
    const bool history = contains(recorded_, Series);
    if constexpr (Series == kOpen) return {open, history, recent_, RecentValues::kOpen};
    if constexpr (Series == kHigh) return {high, history, recent_, RecentValues::kHigh};
    if constexpr (Series == kLow) return {low, history, recent_, RecentValues::kLow};
    if constexpr (Series == kClose) return {close, history, recent_, RecentValues::kClose};
    if constexpr (Series == kVolume) return {volume, history, recent_, RecentValues::kVolume};
  }

  // The cursor record, which a collect also advances.
  const SharedCtx& handle() const { return ctx_; }

  FloatSeries open, high, low, close, volume;
  DerivedPriceSeries hl2{DerivedPriceSeries::Kind::Hl2, high, low, close};
  DerivedPriceSeries hlc3{DerivedPriceSeries::Kind::Hlc3, high, low, close};
  DerivedPriceSeries hlcc4{DerivedPriceSeries::Kind::Hlcc4, high, low, close};
  PresentIntSeries bar_index, last_bar_index;
  IntSeries open_time, close_time;

 private:
  void record_stored(const OhlcvBar& bar, uint64_t index, uint64_t count);

  SharedCtx ctx_;
  BuiltinSet recorded_;
  BuiltinSet stored_;
  BuiltinSet recent_only_;
  RecentValues recent_;  // kept when recent_only_ is not empty
};

}  // namespace kv::rt
