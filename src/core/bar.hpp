#pragma once
// One bar of market data: a plain value record.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/datetime.hpp"

namespace kv {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct OhlcvBar {
  std::optional<UtcDateTime> open_time;
  std::optional<UtcDateTime> close_time;
  double open = kNaN;
  double high = kNaN;
  double low = kNaN;
  double close = kNaN;
  double volume = kNaN;

  // Fold `b` into this bar (this bar is `a` and wins ties); neither input changes.
  OhlcvBar merge(const OhlcvBar& b) const;
  // "OhlcvBar { open_time: Some(...), ... }"
  std::string text() const;
};

std::string debug_optional_time(const std::optional<UtcDateTime>& t);

}  // namespace kv
