#pragma once
// The runtime context of one indicator: records the bar under the shared
// cursor in twelve built-in series at every computation step.
#include "core/ctx.hpp"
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
  bool empty() const { return close_.empty(); }

 private:
  Kind kind_;
  const FloatSeries& high_;
  const FloatSeries& low_;
  const FloatSeries& close_;
};

class RuntimeCtx {
 public:
  explicit RuntimeCtx(SharedCtx ctx) : ctx_(std::move(ctx)) {}
  // The derived series refer to this context's own series.
  RuntimeCtx(const RuntimeCtx&) = delete;
  RuntimeCtx& operator=(const RuntimeCtx&) = delete;

  // What one step records: the bar under the cursor, its index and the bar count.
  using BarRead = kv::ctx::CurrentBar;
  // Reads the bar under the cursor; fails (changing nothing) when there is none.
  BarRead read() const { return kv::ctx::current(*ctx_); }
  // Record one bar into all twelve series (one element each).
  void record(const BarRead& read);
  // Room for n more bars in every series, so a long run does not regrow them.
  void reserve_more(uint64_t n);
  // read() then record(): one computation step of the runtime.
  void update() { record(read()); }

  const SharedCtx& handle() const { return ctx_; }

  FloatSeries open, high, low, close, volume;
  DerivedPriceSeries hl2{DerivedPriceSeries::Kind::Hl2, high, low, close};
  DerivedPriceSeries hlc3{DerivedPriceSeries::Kind::Hlc3, high, low, close};
  DerivedPriceSeries hlcc4{DerivedPriceSeries::Kind::Hlcc4, high, low, close};
  PresentIntSeries bar_index, last_bar_index;
  IntSeries open_time, close_time;

 private:
  SharedCtx ctx_;
};

}  // namespace kv::rt
