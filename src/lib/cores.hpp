#pragma once
// Averaging and other cores embedded by several indicators. Each keeps the
// exact grouping of float operations, so results agree to the last bit.
#include <cstdint>
#include <optional>

#include "runtime/series.hpp"

namespace kv::lib {

using rt::FloatSeries;

// Sum of the last n inputs, kept incrementally.
struct RollingSum {
  bool warmup = true;  // never cleared
  int64_t count = 0;   // non-NaN inputs since creation; never decremented
  double sum = 0.0;

  void update(double x0, double leaving) {
    if (!rt::na(x0)) ++count;
    if (!rt::na(sum)) sum = (sum + rt::nz(x0)) - rt::nz(leaving);
  }
  // update with x[0] and x[n] of the caller's series.
  void update(const FloatSeries& x, int64_t n) { update(x[0], x[static_cast<uint64_t>(n)]); }
  double window_sum(int64_t n) const { return (warmup && count < n) ? kNaN : sum; }
  double window_mean(int64_t n) const { return window_sum(n) / static_cast<double>(n); }
};

// Exponential smoothing seeded by the simple moving average.
struct EmaState {
  bool warmup = true;  // never cleared
  int64_t bar_count = 0;
  RollingSum seed;
  double last = kNaN;

  double update(const FloatSeries& x, std::optional<int64_t> n, std::optional<double> alpha = std::nullopt);
};

}  // namespace kv::lib
