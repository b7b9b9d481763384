#pragma once
// The last few values of the float built-in series (open, high, low, close,
// volume), for a step that reads them a few bars back at most: it needs no
// history of them.
#include <array>
#include <cstdint>

#include "core/bar.hpp"
#include "runtime/builtins.hpp"
#include "runtime/series.hpp"

namespace kv::rt {

inline constexpr uint64_t kRecentBars = 4;

[[noreturn]] void fail_read_past_recent(uint64_t k);

// The last kRecentBars bars' values of each float series, in rings that share
// one count of the bars recorded.
class RecentValues {
 public:
  enum Column { kOpen, kHigh, kLow, kClose, kVolume, kColumns };
  void push(const OhlcvBar& b) {
    const uint64_t slot = count_++ % kRecentBars;
    values_[kOpen][slot] = b.open;
    values_[kHigh][slot] = b.high;
    values_[kLow][slot] = b.low;
    values_[kClose][slot] = b.close;
    values_[kVolume][slot] = b.volume;
  }
  // k bars back, as a series reads it; NaN past the start. Reading further
  // back than the values kept is an error of the step, never a silent NaN.
  double at(Column c, uint64_t k) const {
    if (k >= kRecentBars && k < count_) fail_read_past_recent(k);
    return kept(c, k);
  }
  // The same for k below kRecentBars, which the caller makes sure of.
  double kept(Column c, uint64_t k) const { return k < count_ ? values_[c][(count_ - 1 - k) % kRecentBars] : kNaN; }
  // The number of bars recorded, as the size of the series each stands for.
  uint64_t size() const { return count_; }

 private:
  std::array<std::array<double, kRecentBars>, kColumns> values_{};
  uint64_t count_ = 0;
};

// A float built-in series read a few bars back at most: its history where the
// context keeps one, else its last values. A step reads it at constant
// offsets, at<K>(), and an offset beyond the values kept does not compile.
class RecentView {
 public:
  RecentView(const FloatSeries& history, bool has_history, const RecentValues& recent, RecentValues::Column column)
      : history_(has_history ? &history : nullptr), recent_(recent), column_(column) {}
  template <uint64_t K>
    requires(K < kRecentBars)
  double at() const {
    return history_ ? (*history_)[K] : recent_.kept(column_, K);
  }
  // Kept on purpose for an offset known only at run time (no step reads one
  // today): beyond the values kept, the read fails then.
  double operator[](uint64_t k) const { return history_ ? (*history_)[k] : recent_.at(column_, k); }
  uint64_t size() const { return history_ ? history_->size() : recent_.size(); }

 private:
  const FloatSeries* history_;
  const RecentValues& recent_;
  RecentValues::Column column_;
};

}  // namespace kv::rt
