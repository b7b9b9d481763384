#pragma once
// The quiet NaN that stands for a missing or undefined figure.
#include <limits>

namespace kv {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace kv
