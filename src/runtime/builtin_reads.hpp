#pragma once
// A step's window on its runtime context: the built-in series it declares and
// no others. Reading any other one does not compile, so the sets a step
// declares are the series it reads, and its context records no others (but
// high, low and close where a derived price is declared: it is computed from
// them on read).
//
// History: series the step reads any number of bars back (a window whose
// length is an argument); the context records their whole history.
// Recent: float series the step reads at constant offsets below kRecentBars
// (the true range reads the previous bar, the symmetric average the three
// before the current one); the context keeps their last kRecentBars values
// only, unless it records their history anyway. An offset beyond those does
// not compile (RecentView::at).
#include "runtime/ctx.hpp"

namespace kv::rt {

// The series a true range reads, each a few bars back at most.
struct HighLowClose {
  RecentView high;
  RecentView low;
  RecentView close;
};

template <BuiltinSet History, BuiltinSet Recent = builtin::kNone>
class BuiltinReads {
 public:
  static_assert(contains(builtin::kFloats, Recent), "only open, high, low, close and volume are read as recent");

  explicit BuiltinReads(const RuntimeCtx& rt) : rt_(rt) {}

  // Kept on purpose: a history read for each of the twelve series, read by a
  // step or not yet, so that a new step only declares what it reads.
  const FloatSeries& open() const { return in_history<builtin::kOpen>(rt_.open); }
  const FloatSeries& high() const { return in_history<builtin::kHigh>(rt_.high); }
  const FloatSeries& low() const { return in_history<builtin::kLow>(rt_.low); }
  const FloatSeries& close() const { return in_history<builtin::kClose>(rt_.close); }
  const FloatSeries& volume() const { return in_history<builtin::kVolume>(rt_.volume); }
  const DerivedPriceSeries& hl2() const { return in_history<builtin::kHl2>(rt_.hl2); }
  const DerivedPriceSeries& hlc3() const { return in_history<builtin::kHlc3>(rt_.hlc3); }
  const DerivedPriceSeries& hlcc4() const { return in_history<builtin::kHlcc4>(rt_.hlcc4); }
  const PresentIntSeries& bar_index() const { return in_history<builtin::kBarIndex>(rt_.bar_index); }
  const PresentIntSeries& last_bar_index() const { return in_history<builtin::kLastBarIndex>(rt_.last_bar_index); }
  const IntSeries& open_time() const { return in_history<builtin::kOpenTime>(rt_.open_time); }
  const IntSeries& close_time() const { return in_history<builtin::kCloseTime>(rt_.close_time); }

  RecentView recent_open() const { return recent_of<builtin::kOpen>(); }
  RecentView recent_high() const { return recent_of<builtin::kHigh>(); }
  RecentView recent_low() const { return recent_of<builtin::kLow>(); }
  RecentView recent_close() const { return recent_of<builtin::kClose>(); }
  RecentView recent_volume() const { return recent_of<builtin::kVolume>(); }
  HighLowClose high_low_close() const { return {recent_high(), recent_low(), recent_close()}; }

 private:
  template <BuiltinSet Wanted, class T>
  static const T& in_history(const T& series) {
    static_assert(contains(History, Wanted), "a step reads the history of a built-in series it does not declare");
    return series;
  }
  template <BuiltinSet Wanted>
  RecentView recent_of() const {
    static_assert(contains(History | Recent, Wanted), "a step reads a built-in series it does not declare");
    return rt_.recent<Wanted>();
  }

  const RuntimeCtx& rt_;
};

}  // namespace kv::rt
