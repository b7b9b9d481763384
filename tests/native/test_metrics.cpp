/*
 * Checks the metric functions and the equity-return ratios against hand-computed values, including
 * the NaN or infinity each gives for empty, zero or non-finite input. One parameterised suite
 * pairs a name and a deferred call with the wanted value for each metric. A second suite derives
 * returns from an equity series and compares their Sharpe and Sortino ratios. Separate tests pin
 * the order in which accuracy's denominator is summed, Sortino's use of the negative returns' own
 * mean, and how NaN and zero equities pass through the returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/metrics.hpp"
#include "core/returns.hpp"
#include "support.hpp"

namespace kv {
namespace {

namespace m = metrics;
// Expected for undefined results, such as a zero or NaN divisor or too few values to average.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Expected where a nonzero amount meets a zero divisor, as in net_profit_pct(50, 0).
constexpr double kInf = std::numeric_limits<double>::infinity();

using test::expect_same;

// NaN never compares equal, so a NaN expectation is checked with isnan. Other values may differ by
// 1e-12, because returns pass through divisions and a square root and need not land on the hand
// value's bits.
void expect_close(double got, double want) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else {
    EXPECT_NEAR(got, want, 1e-12);
  }
}

// One metric check; name becomes the test's suffix at instantiation.
struct MetricCase {
  const char* name;
  // Deferred so each metric is evaluated inside its own test, not while the suite is being built.
  std::function<double()> call;
  double want;
};

class Metric : public ::testing::TestWithParam<MetricCase> {};

// The ratio functions give NaN for a zero divisor of either sign and an infinite loss gives a
// profit factor of 0. The percentage functions divide unguarded: 50 over 0 is infinity, 50 over -0
// minus infinity, and 0 over 0 NaN.
TEST_P(Metric, GivesTheHandComputedValue) { expect_same(GetParam().call(), GetParam().want); }

// The expectancy cases drop the smallest win before averaging. For {10, 20, -5} the 10 goes,
// leaving one win of 20 and one loss of -5, and (20 * 0.5 + 0.5 * -5) / 5 = 1.5. A single win is
// kept, and of two equal smallest wins only one is dropped. No losses or no wins give NaN, a zero
// result counts as a loss and divides to infinity, and NaN counts among the losses.
INSTANTIATE_TEST_SUITE_P(
    Cases, Metric,
    ::testing::Values(
        MetricCase{"expectancy_empty", [] { return m::expectancy({}); }, kNaN},
        MetricCase{"expectancy_one_win_kept", [] { return m::expectancy(std::vector{10.0, -5.0}); }, 0.5},
        MetricCase{"expectancy_smallest_win_dropped", [] { return m::expectancy(std::vector{10.0, 20.0, -5.0}); },
                   1.5},
        // wins 30, 20 kept (10 dropped), losses -5 and -15: (25 * 0.5 + 0.5 * -10) / 10
        MetricCase{"expectancy_two_losses",
                   [] { return m::expectancy(std::vector{10.0, -5.0, 30.0, -15.0, 20.0}); }, 0.75},
        MetricCase{"expectancy_equal_smallest_wins",
                   [] { return m::expectancy(std::vector{5.0, 5.0, -5.0}); }, 0.0},
        MetricCase{"expectancy_no_losses", [] { return m::expectancy(std::vector{1.0, 2.0}); }, kNaN},
        MetricCase{"expectancy_zero_loss", [] { return m::expectancy(std::vector{10.0, 0.0}); }, kInf},
        MetricCase{"expectancy_nan_is_a_loss", [] { return m::expectancy(std::vector{5.0, -5.0, kNaN}); }, kNaN},
        MetricCase{"expectancy_only_losses", [] { return m::expectancy(std::vector{-1.0, -3.0}); }, kNaN},
        MetricCase{"expectancy_score", [] { return m::expectancy_score(0.5, 12.0); }, 6.0},
        MetricCase{"expectancy_score_nan", [] { return m::expectancy_score(kNaN, 12.0); }, kNaN},
        MetricCase{"pnl_short_gains", [] { return m::pnl(-2.0, 100.0, 90.0); }, 20.0},
        MetricCase{"pnl_long", [] { return m::pnl(3.0, 100.0, 110.0); }, 30.0},
        MetricCase{"profit_factor", [] { return m::profit_factor(150.0, 50.0); }, 3.0},
        MetricCase{"profit_factor_zero", [] { return m::profit_factor(150.0, 0.0); }, kNaN},
        MetricCase{"profit_factor_negative_zero", [] { return m::profit_factor(150.0, -0.0); }, kNaN},
        MetricCase{"profit_factor_nan_divisor", [] { return m::profit_factor(150.0, kNaN); }, kNaN},
        MetricCase{"profit_factor_infinite_loss", [] { return m::profit_factor(150.0, kInf); }, 0.0},
        MetricCase{"long_net_profit_ratio", [] { return m::long_net_profit_ratio(100.0, -50.0); }, 2.0},
        MetricCase{"long_net_profit_ratio_zero", [] { return m::long_net_profit_ratio(100.0, 0.0); }, kNaN},
        MetricCase{"win_rate", [] { return m::win_rate(3, 4); }, 0.75},
        MetricCase{"win_rate_no_trades", [] { return m::win_rate(0, 0); }, kNaN},
        MetricCase{"win_rate_no_total", [] { return m::win_rate(2, 0); }, kNaN},
        MetricCase{"avg_trade", [] { return m::avg_trade(100.0, 2); }, 50.0},
        MetricCase{"avg_trade_none", [] { return m::avg_trade(100.0, 0); }, kNaN},
        MetricCase{"avg_winning_trade", [] { return m::avg_winning_trade(150.0, 1); }, 150.0},
        MetricCase{"avg_winning_trade_none", [] { return m::avg_winning_trade(0.0, 0); }, kNaN},
        MetricCase{"avg_losing_trade", [] { return m::avg_losing_trade(50.0, 2); }, 25.0},
        MetricCase{"avg_losing_trade_none", [] { return m::avg_losing_trade(0.0, 0); }, kNaN},
        MetricCase{"avg_win_loss_ratio", [] { return m::avg_win_loss_ratio(150.0, 50.0); }, 3.0},
        MetricCase{"avg_win_loss_ratio_zero", [] { return m::avg_win_loss_ratio(150.0, -0.0); }, kNaN},
        MetricCase{"sharpe", [] { return m::sharpe_ratio(0.01, 0.02, 0.0); }, 0.5},
        MetricCase{"sharpe_with_rate", [] { return m::sharpe_ratio(0.03, 0.02, 0.01); }, (0.03 - 0.01) / 0.02},
        MetricCase{"sharpe_zero_std", [] { return m::sharpe_ratio(0.01, 0.0, 0.0); }, kNaN},
        MetricCase{"sharpe_nan_mean", [] { return m::sharpe_ratio(kNaN, 0.02, 0.0); }, kNaN},
        MetricCase{"sortino", [] { return m::sortino_ratio(0.02, 0.04, 0.0); }, 0.5},
        MetricCase{"sortino_zero", [] { return m::sortino_ratio(0.02, -0.0, 0.0); }, kNaN},
        MetricCase{"omega", [] { return m::omega_ratio(0.5, 0.25, 0.0); }, 2.0},
        MetricCase{"omega_rate", [] { return m::omega_ratio(0.5, 0.25, 0.25); }, 1.0},
        MetricCase{"omega_zero", [] { return m::omega_ratio(0.5, 0.0, 0.0); }, kNaN},
        MetricCase{"net_profit_pct", [] { return m::net_profit_pct(50.0, 1000.0); }, 0.05},
        MetricCase{"net_profit_pct_zero_capital", [] { return m::net_profit_pct(50.0, 0.0); }, kInf},
        MetricCase{"net_profit_pct_zero_over_zero", [] { return m::net_profit_pct(0.0, 0.0); }, kNaN},
        MetricCase{"gross_profit_pct", [] { return m::gross_profit_pct(150.0, 1000.0); }, 0.15},
        MetricCase{"gross_loss_pct", [] { return m::gross_loss_pct(50.0, 1000.0); }, 0.05},
        MetricCase{"gross_loss_pct_negative_zero_capital", [] { return m::gross_loss_pct(50.0, -0.0); }, -kInf},
        MetricCase{"long_net_profit_pct", [] { return m::long_net_profit_pct(-25.0, 1000.0); }, -0.025},
        MetricCase{"short_net_profit_pct", [] { return m::short_net_profit_pct(250.0, 1000.0); }, 0.25},
        MetricCase{"accuracy", [] { return m::accuracy(3.0, 1.0, 2.0, 4.0); }, 0.7},
        MetricCase{"accuracy_all_zero", [] { return m::accuracy(0.0, 0.0, 0.0, 0.0); }, kNaN},
        MetricCase{"precision", [] { return m::precision(3.0, 1.0); }, 0.75},
        MetricCase{"precision_zero_over_zero", [] { return m::precision(0.0, 0.0); }, kNaN},
        MetricCase{"precision_unguarded", [] { return m::precision(1.0, -1.0); }, kInf},
        MetricCase{"recall", [] { return m::recall(1.0, 3.0); }, 0.25},
        MetricCase{"recall_nan", [] { return m::recall(kNaN, 3.0); }, kNaN},
        MetricCase{"f1", [] { return m::f1(0.5, 0.5); }, 0.5},
        MetricCase{"f1_zeros", [] { return m::f1(0.0, 0.0); }, kNaN},
        MetricCase{"f1_zero_sum", [] { return m::f1(0.5, -0.5); }, kNaN},
        MetricCase{"f1_uneven", [] { return m::f1(0.75, 0.25); }, 2.0 * 0.75 * 0.25 / 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// accuracy(3, 1, 2, 4) = 0.7 puts the first and last arguments over the sum, (3 + 4) / 10. Here
// the numerator 1e16 + 1 also rounds to 1e16, so the exact 1.0 holds only if the denominator
// rounds after each addition.
TEST(Accuracy, SumsTheDenominatorLeftToRight) {
  // Each 1.0 added to 1e16 on its own is lost; summed first they would count (1e16 + 4).
  EXPECT_EQ(m::accuracy(1e16, 1.0, 1.0, 1.0), 1.0);
}

// Wanted Sharpe and Sortino of the equity's returns at a zero rate; NaN where the series gives too
// few returns or no spread.
struct ReturnsCase {
  const char* name;
  std::vector<double> equity;
  double sharpe, sortino;
};

class Returns : public ::testing::TestWithParam<ReturnsCase> {};

TEST_P(Returns, RatiosOfTheEquitySeries) {
  const auto& c = GetParam();
  const auto r = returns_of(c.equity);
  // n equities give n - 1 returns; the guard keeps the test's own size() - 1 from wrapping for the
  // empty series.
  EXPECT_EQ(r.size(), c.equity.size() < 2 ? 0 : c.equity.size() - 1);
  expect_close(sharpe_of_returns(r, 0.0), c.sharpe);
  expect_close(sortino_of_returns(r, 0.0), c.sortino);
}

// In equal_returns both returns are 0.1, so their deviation is 0 and both ratios are NaN. A single
// negative return, as in up_down, also gives a NaN Sortino. For two_negative, (-1/15)² = 2/450
// over the variance 7/450 gives the squared Sharpe 2/7. The Sortino is -1/15 over 0.05, which is
// -4/3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Returns,
    ::testing::Values(ReturnsCase{"empty", {}, kNaN, kNaN}, ReturnsCase{"one", {100.0}, kNaN, kNaN},
                      // returns 0.2 and -0.1: mean 0.05, population deviation 0.15
                      ReturnsCase{"up_down", {100.0, 120.0, 108.0}, 1.0 / 3.0, kNaN},
                      // returns -0.1, -0.2, 0.1: mean -1/15, deviation sqrt(7/450); the negative
                      // ones spread around -0.15 by 0.05
                      ReturnsCase{"two_negative", {100.0, 90.0, 72.0, 79.2}, -std::sqrt(2.0 / 7.0), -4.0 / 3.0},
                      ReturnsCase{"equal_returns", {1000.0, 1100.0, 1210.0}, kNaN, kNaN}),
    [](const auto& info) { return std::string(info.param.name); });

// Rebuilds the Sortino from the computed returns so the exact bits can be compared, not just a
// rounded value.
TEST(Returns, SortinoSpreadsNegativeReturnsAroundTheirOwnMean) {
  const auto r = returns_of({100.0, 90.0, 72.0, 79.2});
  ASSERT_EQ(r.size(), 3u);
  // The mean of all three returns, positive one included, is the numerator.
  const double mean = (r[0] + r[1] + r[2]) / 3.0;
  // The mean of the two negative returns, r[0] and r[1], is about -0.15.
  const double a = (r[0] + r[1]) / 2.0;
  // Population variance of the negative returns around their own mean, dividing by 2, not 1.
  const double var = ((r[0] - a) * (r[0] - a) + (r[1] - a) * (r[1] - a)) / 2.0;
  EXPECT_EQ(sortino_of_returns(r, 0.0), mean / std::sqrt(var));
  // Also checked against the hand value, to a tolerance, since the returns carry rounding.
  EXPECT_NEAR(sortino_of_returns(r, 0.0), -4.0 / 3.0, 1e-12);
  // A nonzero rate moves only the numerator; the denominator stays the spread of the negative
  // returns.
  EXPECT_EQ(sortino_of_returns(r, 0.01), (mean - 0.01) / std::sqrt(var));
}

// NaN spreads to both returns next to it. The step from 0 to 5 divides by the zero equity and
// gives infinity rather than failing.
TEST(Returns, NanAndZeroEquitiesPassUnguarded) {
  const auto r = returns_of({100.0, kNaN, 0.0, 5.0});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_TRUE(std::isnan(r[0]));
  EXPECT_TRUE(std::isnan(r[1]));
  EXPECT_EQ(r[2], kInf);
  // A NaN among the returns makes the Sharpe NaN even beside an infinite one.
  EXPECT_TRUE(std::isnan(sharpe_of_returns(r, 0.0)));
}

}  // namespace
}  // namespace kv
