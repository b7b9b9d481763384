#pragma once
// A step's window on its runtime context: the built-in series of Reads and no
// others. Reading any other one does not compile, so the set a step declares
// is the set it reads, and its context records that set and nothing more.
#include "runtime/ctx.hpp"

namespace kv::rt {

// The series a true range reads.
struct HighLowClose {
  const FloatSeries& high;
  const FloatSeries& low;
  const FloatSeries& close;
};

template <BuiltinSet Reads>
class BuiltinReads {
 public:
  static constexpr BuiltinSet reads = Reads;
  explicit BuiltinReads(const RuntimeCtx& rt) : rt_(rt) {}

  const FloatSeries& open() const { return in<builtin::kOpen>(rt_.open); }
  const FloatSeries& high() const { return in<builtin::kHigh>(rt_.high); }
  const FloatSeries& low() const { return in<builtin::kLow>(rt_.low); }
  const FloatSeries& close() const { return in<builtin::kClose>(rt_.close); }
  const FloatSeries& volume() const { return in<builtin::kVolume>(rt_.volume); }
  const DerivedPriceSeries& hl2() const { return in<builtin::kHl2>(rt_.hl2); }
  const DerivedPriceSeries& hlc3() const { return in<builtin::kHlc3>(rt_.hlc3); }
  const DerivedPriceSeries& hlcc4() const { return in<builtin::kHlcc4>(rt_.hlcc4); }
  const PresentIntSeries& bar_index() const { return in<builtin::kBarIndex>(rt_.bar_index); }
  const PresentIntSeries& last_bar_index() const { return in<builtin::kLastBarIndex>(rt_.last_bar_index); }
  const IntSeries& open_time() const { return in<builtin::kOpenTime>(rt_.open_time); }
  const IntSeries& close_time() const { return in<builtin::kCloseTime>(rt_.close_time); }
  HighLowClose high_low_close() const {
    return {in<builtin::kHighLowClose>(rt_.high), rt_.low, rt_.close};
  }

 private:
  template <BuiltinSet Wanted, class T>
  static const T& in(const T& series) {
    static_assert(contains(Reads, Wanted), "a step reads a built-in series that its definition does not declare");
    return series;
  }

  const RuntimeCtx& rt_;
};

}  // namespace kv::rt
