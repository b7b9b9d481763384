#pragma once
// One bar of market data: a plain value record.
#include <cmath>
#include <optional>
#include <string>

#include "core/datetime.hpp"
#include "core/nan.hpp"

namespace kv {

struct OhlcvBar {
  std::optional<UtcDateTime> open_time;
  std::optional<UtcDateTime> close_time;
  double open = kNaN;
  double high = kNaN;
  double low = kNaN;
  double close = kNaN;
  double volume = kNaN;

  // The merge rule: folds `b` into this bar, which is `a` of the rule and wins ties.
  void fold(const OhlcvBar& b);
  // A new bar folded from this bar and `b` by the merge rule; neither changes.
  OhlcvBar merge(const OhlcvBar& b) const {
    OhlcvBar r = *this;
    r.fold(b);
    return r;
  }
  // "OhlcvBar { open_time: Some(...), ... }"
  std::string text() const;
};

// Inline because resampling folds every bar it reads: a pass spends most of its time here.
inline void OhlcvBar::fold(const OhlcvBar& b) {
  // An absent open time is the smallest; ties keep this bar's.
  if (open_time && (!b.open_time || *b.open_time < *open_time)) {
    open_time = b.open_time;
    open = b.open;
  }
  // A present close time beats an absent one; the later wins; ties keep this bar's.
  if (b.close_time && (!close_time || *b.close_time > *close_time)) {
    close_time = b.close_time;
    close = b.close;
  }
  if (std::isnan(high) || b.high > high) high = b.high;
  if (std::isnan(low) || b.low < low) low = b.low;
  volume += b.volume;
}

std::string debug_optional_time(const std::optional<UtcDateTime>& t);

}  // namespace kv
