/*
 * Table-driven checks of the rounding helpers the order book uses: prices rounded to a minimum
 * tick, contract sizes rounded at a scale, and the minimum-quantity test. They also cover signum,
 * the error text, and how OrderBook numbers, rounds and hands out queued orders. Results go
 * through expect_same_signed, since several cases expect -0.0 or NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/error.hpp"
#include "core/orderbook.hpp"
#include "support.hpp"

namespace kv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using test::expect_same_signed;

struct TickCase {
  double value, min_tick, want;
};

class RoundToMinTick : public ::testing::TestWithParam<TickCase> {};

TEST_P(RoundToMinTick, RoundsHalvesAwayFromZero) {
  const auto& c = GetParam();
  expect_same_signed(round_to_min_tick(c.value, c.min_tick), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundToMinTick,
                         ::testing::Values(TickCase{101.26, 0.5, 101.5}, TickCase{100.25, 0.5, 100.5},
                                           TickCase{-100.25, 0.5, -100.5}, TickCase{101.24, 0.5, 101.0},
                                           TickCase{101.26, kNaN, 101.26},
                                           // a missing price stays missing instead of becoming 0.0
                                           TickCase{kNaN, 0.5, kNaN}, TickCase{kNaN, kNaN, kNaN},
                                           TickCase{101.26, 0.0, kNaN}, TickCase{123.456, 0.25, 123.5},
                                           TickCase{kInf, 0.5, kInf}));

struct ContractsCase {
  double size, min_qty, scale, want;
};

class RoundContracts : public ::testing::TestWithParam<ContractsCase> {};

// The size is rounded only when min_qty is a number and the scale is finite and nonzero; otherwise
// it comes back unchanged.
TEST_P(RoundContracts, RoundsToTheScale) {
  const auto& c = GetParam();
  expect_same_signed(round_contracts(c.size, c.min_qty, c.scale), c.want);
}

// At this factor the step is a millionth: 5e-7 is half a step and rounds up to 1e-6, while 1e-9
// rounds to 0.
constexpr double kFactor = OrderBook::kSizeFactor;

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundContracts,
    ::testing::Values(ContractsCase{0.25, 0.001, kFactor, 0.25}, ContractsCase{5e-7, 0.001, kFactor, 1e-6},
                      // the nudge is added with a positive sign, so a negative half rounds toward zero
                      ContractsCase{-5e-7, 0.001, kFactor, -0.0}, ContractsCase{-1.5e-6, 0.001, kFactor, -1e-6},
                      ContractsCase{1e-9, 0.001, kFactor, 0.0}, ContractsCase{1e-9, kNaN, kFactor, 1e-9},
                      ContractsCase{0.123456789, kNaN, 10.0, 0.123456789}, ContractsCase{0.25, 1.0, 2.0, 0.5},
                      ContractsCase{-0.25, 1.0, 2.0, -0.0},
                      ContractsCase{0.4, 1.0, 1.0, 0.0},
                      ContractsCase{kNaN, 1.0, 10.0, kNaN},
                      // a scale that is no number must not turn every size into NaN
                      ContractsCase{2.35, 1.0, kNaN, 2.35}, ContractsCase{2.35, 1.0, 0.0, 2.35},
                      ContractsCase{2.35, 1.0, kInf, 2.35}));

struct ValidateCase {
  double size, min_qty;
  bool want;
};

class ValidateContracts : public ::testing::TestWithParam<ValidateCase> {};

// Only the magnitude is compared with min_qty, so -0.5 passes 0.5. A NaN size fails against a
// number but passes when min_qty is NaN too.
TEST_P(ValidateContracts, ComparesTheMagnitude) {
  const auto& c = GetParam();
  EXPECT_EQ(validate_contracts(c.size, c.min_qty), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidateContracts,
                         ::testing::Values(ValidateCase{0.3, 0.5, false}, ValidateCase{0.5, 0.5, true},
                                           ValidateCase{-0.5, 0.5, true}, ValidateCase{-0.3, 0.5, false},
                                           ValidateCase{kNaN, 1.0, false}, ValidateCase{kNaN, kNaN, true},
                                           ValidateCase{1e-12, kNaN, true}));

// Zero keeps its sign, so -0.0 maps to -1, and NaN stays NaN.
TEST(Signum, KeepsTheSignOfZero) {
  expect_same_signed(signum(0.0), 1.0);
  expect_same_signed(signum(-0.0), -1.0);
  expect_same_signed(signum(3.0), 1.0);
  expect_same_signed(signum(-kInf), -1.0);
  expect_same_signed(signum(kNaN), kNaN);
}

TEST(TradeErrorText, NamesTheVariant) {
  EXPECT_EQ(TradeError::invalid_trade_size(kNaN).text(), "InvalidTradeSize(NaN)");
  EXPECT_EQ(TradeError::not_active().text(), "NotActive");
}

// Ids count from 0 in the order orders are added. Sizes are rounded at intake (5e-7 to 1e-6 with a
// 0.001 minimum). take_oldest hands orders back first in, first out and throws Error once the book
// is empty.
TEST(OrderBookIntake, NumbersOrdersAndRoundsTheirSize) {
  OrderBook book(0.001, kNaN, false);
  EXPECT_EQ(book.add(5e-7, std::nullopt).id, 0u);
  EXPECT_EQ(book.add(1.0, "3").id, 1u);
  ASSERT_EQ(book.pending_count(), 2u);
  EXPECT_EQ(book.pending()[0].size, 1e-6);
  EXPECT_EQ(book.pending()[1].tag, "3");
  EXPECT_EQ(book.take_oldest().id, 0u);
  EXPECT_EQ(book.take_oldest().id, 1u);
  EXPECT_TRUE(book.empty());
  EXPECT_THROW(book.take_oldest(), Error);
}

}  // namespace
}  // namespace kv
