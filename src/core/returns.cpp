/*
 * Turns an equity series into simple returns and reduces returns to Sharpe and Sortino ratios,
 * passing a mean and a population standard deviation to the metrics functions. If no value matches
 * the chosen filter, the mean and variance stay at kNaN.
 */
#include "core/returns.hpp"

#include <cmath>
#include <cstdint>

#include "core/metrics.hpp"
#include "core/nan.hpp"

namespace kv {

namespace {

struct Spread {
  double mean = kNaN;
  double variance = kNaN;  // divided by the count
};

// Makes two passes over the values: the first finds the sum and count of the chosen ones, the
// second their squared deviations from that mean. For example, {1, 3} gives mean 2 and variance 2
// / 2 = 1.
template <class Pick>
Spread spread_of(const std::vector<double>& values, Pick pick) {
  double sum = 0.0;
  uint64_t n = 0;
  for (double v : values)
    if (pick(v)) sum += v, ++n;
  if (n == 0) return {};
  const double count = static_cast<double>(n);
  const double mean = sum / count;
  double squares = 0.0;
  for (double v : values)
    if (pick(v)) squares += (v - mean) * (v - mean);
  return {mean, squares / count};
}

bool any(double) { return true; }
bool negative(double v) { return v < 0.0; }

}  // namespace

std::vector<double> returns_of(const std::vector<double>& equity) {
  std::vector<double> out;
  if (equity.size() < 2) return out;
  out.reserve(equity.size() - 1);
  for (size_t i = 0; i + 1 < equity.size(); ++i) out.push_back((equity[i + 1] - equity[i]) / equity[i]);
  return out;
}

double sharpe_of_returns(const std::vector<double>& returns, double rfr) {
  const Spread s = spread_of(returns, any);
  return metrics::sharpe_ratio(s.mean, std::sqrt(s.variance), rfr);
}

double sortino_of_returns(const std::vector<double>& returns, double rfr) {
  const Spread all = spread_of(returns, any);
  // For returns {-0.1, -0.3, 0.2}, the downside mean is -0.2 and the variance is 0.01, a spread of
  // 0.1 measured around -0.2 rather than zero. With no negative return the spread is NaN.
  const Spread down = spread_of(returns, negative);
  return metrics::sortino_ratio(all.mean, std::sqrt(down.variance), rfr);
}

}  // namespace kv
