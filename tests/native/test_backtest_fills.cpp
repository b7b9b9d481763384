/*
 * Exercises the fill path of the backtester: orders queued in an OrderBook are drained by
 * process_orders into a Ledger, which closes open trades oldest first, opens any leftover as a new
 * trade, revalues open trades and returns a TradeError for a bad size. The pass helper sets the
 * book's fill price, runs one pass for a bar and, when it succeeds, checks the fixture's ledger
 * invariants. A parameterised walk covers whole, partial and flipping closes. The other tests
 * cover NaN, infinite and overflowing sizes, missing prices, bar-index bookkeeping and target
 * sizing, and check that position_size stays equal to a stepped sum of the open trades.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "backtest_fixture.hpp"
#include "core/orderbook.hpp"

namespace kv {
namespace {

// Passed as min_qty or price scale, NaN means none is set; passed as a size or price, it is a
// value that is not a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Collects trade sizes in deque order, oldest first, so a whole ledger list can be compared with
// one EXPECT_EQ, order included.
std::vector<double> sizes(const std::deque<Trade>& trades) {
  std::vector<double> out;
  for (const auto& t : trades) out.push_back(t.size);
  return out;
}

// One fill pass at `fill` on bar `bar`, valuing the open trades at `fill` too.
std::optional<TradeError> pass(OrderBook& book, Ledger& ledger, uint64_t bar, double fill) {
  // The book's fill price decides whether and where orders fill, while FillSetup's price values
  // the open trades; a NaN here leaves orders pending, as
  // MissingFillPriceKeepsOrdersPendingAndStillRevalues shows.
  book.set_fill_price(fill);
  auto err = process_orders(book, ledger, FillSetup{bar, false, fill});
  // Invariants are checked only after a successful pass; tests that expect an error inspect the
  // ledger themselves.
  if (!err) test::expect_ledger_invariants(ledger);
  return err;
}

// One row of the parameterised walk: the trades opened on bar 1, one order on bar 2, and the sizes
// and position expected after it.
struct WalkCase {
  const char* name;
  std::vector<double> opened;  // orders filled on bar 1 at 100, one trade each
  double order;                // filled on bar 2 at 110
  // Passed as the book's first argument; NaN means no minimum, so no leftover is dropped for being
  // small.
  double min_qty;
  // Sizes of the trades still open, oldest first, signed, so shorts are negative.
  std::vector<double> open_after;
  std::vector<double> closed_after;
  double position_after;
};

class FillWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(FillWalk, ClosesOldestFirstAndOpensTheLeftover) {
  const auto& c = GetParam();
  OrderBook book(c.min_qty, kNaN, false);
  Ledger ledger;
  for (double s : c.opened) book.add(s, std::nullopt);
  // Every order in opened fills at 100 and becomes a trade of its own, which the size check below
  // relies on.
  ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  ASSERT_EQ(ledger.open_trades.size(), c.opened.size());

  // The tag comes back as the exit id of each trade this order closes.
  book.add(c.order, "2");
  ASSERT_FALSE(pass(book, ledger, 2, 110.0));
  // The order is consumed whole, even when part of it closes trades and the rest opens a new one.
  EXPECT_TRUE(book.empty());
  EXPECT_EQ(sizes(ledger.open_trades), c.open_after);
  EXPECT_EQ(sizes(ledger.closed_trades), c.closed_after);
  EXPECT_EQ(ledger.position_size, c.position_after);

  // Each closed trade entered at 100 on bar 1 and left at 110 on bar 2, so its pnl is 10 times its
  // signed size: a short of -1 loses 10. The exit's order bar is 1 because a bar-2 fill with
  // FillSetup's flag false counts the bar before.
  double net = 0.0;
  for (const auto& t : ledger.closed_trades) {
    EXPECT_EQ(t.entry->price, 100.0);
    EXPECT_EQ(t.entry->fill_bar_index, 1u);
    EXPECT_EQ(t.exit->price, 110.0);
    EXPECT_EQ(t.exit->order_bar_index, 1u);
    EXPECT_EQ(t.exit->fill_bar_index, 2u);
    EXPECT_EQ(t.exit->id, "2");
    EXPECT_EQ(t.pnl, (110.0 - 100.0) * t.size);
    net += t.pnl;
  }
  // Net profit is the plain sum of the closed trades' pnl.
  EXPECT_EQ(ledger.net_profit, net);
  double open_profit = 0.0;
  // Open trades are revalued at 110, the valuation price of the second pass.
  for (const auto& t : ledger.open_trades) open_profit += (110.0 - t.entry->price) * t.size;
  EXPECT_EQ(ledger.open_profit, open_profit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillWalk,
    ::testing::Values(WalkCase{"whole_close", {2.0}, -2.0, kNaN, {}, {2.0}, 0.0},
                      WalkCase{"partial_close", {5.0}, -2.0, kNaN, {3.0}, {2.0}, 3.0},
                      WalkCase{"flip", {2.0}, -5.0, kNaN, {-3.0}, {2.0}, -3.0},
                      WalkCase{"oldest_first_then_partial", {1.0, 2.0}, -2.0, kNaN, {1.0}, {1.0, 1.0}, 1.0},
                      WalkCase{"same_direction_adds", {1.0}, 1.0, kNaN, {1.0, 1.0}, {}, 2.0},
                      WalkCase{"short_partial_cover", {-3.0}, 1.0, kNaN, {-2.0}, {-1.0}, -2.0},
                      WalkCase{"flip_over_two", {-1.0, -1.0}, 3.0, kNaN, {1.0}, {-1.0, -1.0}, 1.0},
                      WalkCase{"zero_order", {1.0}, 0.0, kNaN, {1.0}, {}, 1.0},
                      WalkCase{"negative_zero_order", {}, -0.0, kNaN, {}, {}, 0.0},
                      WalkCase{"leftover_below_min_qty", {}, 0.3, 0.5, {}, {}, 0.0},
                      WalkCase{"flip_leftover_below_min_qty", {1.0}, -1.3, 0.5, {}, {1.0}, 0.0},
                      // -0.3 + 0.1 is a hair short of -0.2 and -0.8 + 0.7 a hair past -0.1: what
                      // is left rounds to nothing at the book's step and opens no sliver of a trade
                      WalkCase{"close_of_tenths_leaves_no_sliver", {0.1, 0.2}, -0.3, 0.000001, {}, {0.1, 0.2}, 0.0},
                      WalkCase{"close_past_a_tenth_leaves_no_sliver", {0.7, 0.1}, -0.8, 0.0, {}, {0.7, 0.1}, 0.0},
                      // the position follows the trades at the book's step, finer than any price scale
                      WalkCase{"position_keeps_millionths", {0.5}, 0.000125, 0.000001, {0.5, 0.000125}, {},
                               0.500125}),
    [](const auto& info) { return std::string(info.param.name); });

// Entry and exit both at 100 give a pnl of 0, which counts as a losing trade yet adds nothing to
// gross_loss.
TEST(FillWalk, TradeClosedAtItsEntryPriceIsALoss) {
  OrderBook book(kNaN, kNaN, false);
  Ledger ledger;
  book.add(1.0, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  book.add(-1.0, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 2, 100.0));
  EXPECT_EQ(ledger.losing_trades, 1u);
  EXPECT_EQ(ledger.winning_trades, 0u);
  EXPECT_EQ(ledger.gross_loss, 0.0);
}

TEST(FillWalk, NanLeftoverWithoutMinQtyFailsAndKeepsLaterOrders) {
  OrderBook book(kNaN, kNaN, false);
  Ledger ledger;
  // The NaN order is first in line, so the 1.0 order behind it is never reached.
  book.add(kNaN, std::nullopt);
  book.add(1.0, std::nullopt);
  auto err = pass(book, ledger, 1, 100.0);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text(), "InvalidTradeSize(NaN)");
  EXPECT_EQ(book.pending_count(), 1u);  // the failing order is lost, the next one waits
  EXPECT_TRUE(ledger.open_trades.empty());
}

// With a minimum of 1.0 the NaN size fails validate_contracts, as in the rounding tests, and is
// dropped without an error; with no minimum it passes validation and fails as a trade.
TEST(FillWalk, NanLeftoverWithMinQtyIsDropped) {
  OrderBook book(1.0, kNaN, false);
  Ledger ledger;
  book.add(kNaN, std::nullopt);
  EXPECT_FALSE(pass(book, ledger, 1, 100.0));
  EXPECT_TRUE(ledger.open_trades.empty());
  EXPECT_EQ(ledger.position_size, 0.0);
}

// A NaN order meeting an open trade is rejected before anything is valued at 120: the trade keeps
// pnl 0 from its entry at 100, and open_profit is unchanged.
TEST(FillWalk, NanOrderMeetingATradeFailsWithoutRevaluing) {
  OrderBook book(1.0, kNaN, false);
  Ledger ledger;
  book.add(2.0, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  const double open_profit = ledger.open_profit;
  book.add(kNaN, std::nullopt);
  book.set_fill_price(120.0);
  auto err = process_orders(book, ledger, FillSetup{2, false, 120.0});
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text(), "InvalidTradeSize(NaN)");
  EXPECT_EQ(sizes(ledger.open_trades), std::vector<double>{2.0});
  EXPECT_EQ(ledger.open_profit, open_profit);
  EXPECT_EQ(ledger.open_trades[0].pnl, 0.0);
}

// With no fill price the closing order waits, yet the trade is still valued at FillSetup's 104:
// (104 - 100) * 2 = 8. Filled on bar 3 at 110, it closes for (110 - 100) * 2 = 20.
TEST(FillWalk, MissingFillPriceKeepsOrdersPendingAndStillRevalues) {
  OrderBook book(kNaN, kNaN, false);
  Ledger ledger;
  book.add(2.0, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  book.add(-2.0, std::nullopt);
  book.set_fill_price(kNaN);
  ASSERT_FALSE(process_orders(book, ledger, FillSetup{2, false, 104.0}));
  EXPECT_EQ(book.pending_count(), 1u);
  EXPECT_TRUE(ledger.closed_trades.empty());
  EXPECT_EQ(ledger.open_profit, 8.0);
  ASSERT_FALSE(pass(book, ledger, 3, 110.0));
  EXPECT_TRUE(book.empty());
  ASSERT_EQ(ledger.closed_trades.size(), 1u);
  EXPECT_EQ(ledger.closed_trades[0].pnl, 20.0);
  EXPECT_EQ(ledger.closed_trades[0].exit->fill_bar_index, 3u);
}

// With no valuation price, open profit and the trade's pnl become NaN instead of a stale number.
TEST(FillWalk, MissingValuationPriceGivesMissingOpenProfit) {
  OrderBook book(kNaN, kNaN, false);
  Ledger ledger;
  book.add(1.0, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  ASSERT_FALSE(process_orders(book, ledger, FillSetup{2, false, kNaN}));
  EXPECT_TRUE(std::isnan(ledger.open_profit));
  EXPECT_TRUE(std::isnan(ledger.open_trades[0].pnl));
}

// With a 0.001 minimum but no price scale, 1.5 - 0.5 still gives exactly 1.0 rather than NaN.
TEST(FillWalk, PositionStaysANumberWhenThePriceScaleIsMissing) {
  OrderBook book(0.001, kNaN, false);
  Ledger ledger;
  book.add(1.5, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  EXPECT_EQ(ledger.position_size, 1.5);
  book.add(-0.5, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 2, 100.0));
  EXPECT_EQ(ledger.position_size, 1.0);
}

TEST(OrderBarIndex, FillAtTheOpenCountsThePreviousBar) {
  EXPECT_EQ(order_bar_index(FillSetup{5, false}), 4u);
  EXPECT_EQ(order_bar_index(FillSetup{5, true}), 5u);
  // an order sent before the first bar and filled at its open has no earlier bar
  EXPECT_EQ(order_bar_index(FillSetup{0, false}), 0u);
  EXPECT_EQ(order_bar_index(FillSetup{0, true}), 0u);
}

// The order is queued before a bar-3 pass with no price, so it records order bar 2. It fills only
// on bar 5 and keeps that 2, while the exit added afterward gets 5 - 1 = 4.
TEST(OrderBarIndex, AnOrderThatWaitsForAPriceKeepsTheBarOfTheFirstPass) {
  OrderBook book(kNaN, kNaN, false);
  Ledger ledger;
  book.add(1.0, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 3, kNaN));  // no open on bar 3: placed on bar 2, not filled
  ASSERT_EQ(book.pending_count(), 1u);
  book.add(-1.0, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 5, 100.0));
  ASSERT_EQ(ledger.closed_trades.size(), 1u);
  const TradeEvent& entry = *ledger.closed_trades[0].entry;
  const TradeEvent& exit = *ledger.closed_trades[0].exit;
  EXPECT_EQ(entry.order_bar_index, 2u);
  EXPECT_EQ(entry.fill_bar_index, 5u);
  EXPECT_EQ(exit.order_bar_index, 4u);
  EXPECT_EQ(exit.fill_bar_index, 5u);
}

// The book has a 0.001 minimum and a price scale of 100. A plain order's size ignores the position
// passed first. A target of 2 against a position of 0.5 needs 1.5, and against 2.004 the gap of
// -0.004 is under half of 1/100 and rounds to 0.
TEST(FillSize, TargetsAreSizedAgainstThePositionWhenTheyFill) {
  OrderBook book(0.001, 100.0, false);
  book.add(1.5, std::nullopt);
  book.add_target(2.0, "0");
  const auto& orders = book.pending();
  EXPECT_EQ(book.size_at_fill(orders[0], {7.0, 0.0}).value, 1.5);
  EXPECT_EQ(book.size_at_fill(orders[1], {0.5, 0.0}).value, 1.5);
  EXPECT_EQ(book.size_at_fill(orders[1], {2.004, 0.0}).value, 0.0);  // within half a step of the price scale
}

// Close-all must empty the ledger even when a trade's size cannot be stepped exactly at its
// magnitude.
TEST(FillWalk, CloseAllClosesEveryOpenTradeWhateverTheSizes) {
  OrderBook book(0.000001, kNaN, false);
  Ledger ledger;
  book.add(4376932604.661738, std::nullopt);  // a millionth is below this size's float resolution
  book.add(0.06, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  // Queues an order that closes every open trade, whatever their sizes sum to.
  book.add_close_all();
  ASSERT_FALSE(pass(book, ledger, 2, 100.0));
  EXPECT_TRUE(ledger.open_trades.empty());
  EXPECT_EQ(ledger.closed_trades.size(), 2u);
  EXPECT_EQ(ledger.position_size, 0.0);
}

// Orders of 1e10, 0.06 and -1e10 each fill in a pass of their own. A running total 1e10 + 0.06 -
// 1e10 would not come back to exactly 0.06, so the position must equal the remaining trade's 0.06.
TEST(FillWalk, BillionsOfContractsKeepThePositionOnTheTrades) {
  OrderBook book(0.000001, kNaN, false);
  Ledger ledger;
  for (double size : {1e10, 0.06, -1e10}) {
    book.add(size, std::nullopt);
    ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  }
  ASSERT_EQ(ledger.open_trades.size(), 1u);
  EXPECT_EQ(ledger.open_trades[0].size, 0.06);
  EXPECT_EQ(ledger.position_size, 0.06);
}

// Each bad size is rejected while the bar-1 trade of 1.0 is still open and untouched, so nothing
// is closed and the position stays 1.0.
TEST(FillWalk, InfiniteSizesFailBeforeTheyCloseAnything) {
  for (double size : {kInf, -kInf, 1e303, -1e303}) {  // the last two overflow in the rounding
    OrderBook book(0.001, kNaN, false);
    Ledger ledger;
    book.add(1.0, std::nullopt);
    ASSERT_FALSE(pass(book, ledger, 1, 100.0));
    book.add(size, std::nullopt);
    auto err = process_orders(book, ledger, FillSetup{2, false, 100.0});
    ASSERT_TRUE(err) << size;
    EXPECT_EQ(err->text(), size > 0 ? "InvalidTradeSize(inf)" : "InvalidTradeSize(-inf)");
    EXPECT_EQ(ledger.open_trades.size(), 1u);
    EXPECT_TRUE(ledger.closed_trades.empty());
    EXPECT_EQ(ledger.position_size, 1.0);
  }
}

// 1e308 + 1e308 overflows to infinity: the first order opens its trade, the second fails, and the
// position keeps the first size.
TEST(FillWalk, APositionThatWouldOverflowOpensNoTrade) {
  OrderBook book(kNaN, kNaN, false);  // sizes unrounded, so only the sum overflows
  Ledger ledger;
  book.add(1e308, std::nullopt);
  book.add(1e308, std::nullopt);
  auto err = pass(book, ledger, 1, 100.0);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text(), "InvalidTradeSize(inf)");
  ASSERT_EQ(ledger.open_trades.size(), 1u);
  EXPECT_EQ(ledger.position_size, 1e308);
}

// With a step of 1e-8 at eleven-digit sizes, the remaining trade's size and the position must be
// the same number: the stepped difference, not two separately rounded values.
TEST(FillWalk, APartialCloseRoundsTheRemainderAsThePosition) {
  OrderBook book(1e-8, kNaN, false);
  Ledger ledger;
  book.add(12345678901.0, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  book.add(-12345678879.3, std::nullopt);
  ASSERT_FALSE(pass(book, ledger, 2, 100.0));
  ASSERT_EQ(ledger.open_trades.size(), 1u);
  EXPECT_EQ(ledger.open_trades[0].size, ledger.position_size);
  EXPECT_EQ(ledger.position_size, book.to_step(12345678901.0 - 12345678879.3));
}

TEST(FillWalk, AFlatPositionIsPositiveZero) {
  OrderBook book(0.0001, kNaN, false);  // ETH_USD's quantity step
  Ledger ledger;
  // The two small sells are under the 0.0001 minimum, and the 0.0015 buy and sell cancel out, so
  // the position ends flat.
  for (double size : {-6e-7, 0.0015, -1.5e-6, -0.0015}) {
    book.add(size, std::nullopt);
    ASSERT_FALSE(pass(book, ledger, 1, 100.0));
  }
  EXPECT_EQ(ledger.position_size, 0.0);
  // EXPECT_EQ treats -0.0 as equal to 0.0, so the sign is checked on its own.
  EXPECT_FALSE(std::signbit(ledger.position_size));
}

// With a step, the position is kept as a running total only where that is
// provably what a fresh sum of the open trades gives: check it against such a
// sum after every order, at every magnitude from millionths to past the bound
// where the running total would drift, with many trades open at once.
TEST(FillWalk, TheSteppedPositionIsAFreshSumOfTheOpenTradesAtEveryMagnitude) {
  // A fixed seed keeps the sequence of sizes the same on every run.
  std::mt19937_64 rng(7);
  // Scales run from thousandths to 1e11, past where a running total of millionth-stepped sizes
  // would drift.
  for (double scale : {1e-3, 1.0, 1e4, 1e7, 1e8, 5e8, 2e9, 1e11}) {
    OrderBook book(0.000001, kNaN, false);
    Ledger ledger;
    std::uniform_real_distribution<double> size(-scale, scale);
    for (int i = 0; i < 400; ++i) {
      // Mostly buys with a few large sells, so that many trades stay open.
      const double s = i % 7 == 6 ? -4.0 * std::abs(size(rng)) : std::abs(size(rng)) * 0.5;
      book.add(s, std::nullopt);
      ASSERT_FALSE(pass(book, ledger, 1, 100.0));
      double sum = 0.0;
      for (const auto& t : ledger.open_trades) sum += t.size;
      // A stepped sum of zero is taken as positive zero, the form a flat position takes in the
      // ledger.
      const double fresh = book.to_step(sum) == 0.0 ? 0.0 : book.to_step(sum);
      ASSERT_EQ(ledger.position_size, fresh) << "scale " << scale << ", order " << i;
    }
  }
}

// A size of 0 or more is long: -0.0 compares equal to 0 and is long, while NaN fails every
// comparison and falls to short.
TEST(TradeDirectionOf, OnlyASizeAtOrAboveZeroIsLong) {
  const std::pair<double, TradeDirection> cases[] = {
      {2.0, TradeDirection::Long},   {0.0, TradeDirection::Long},    {-0.0, TradeDirection::Long},
      {-2.5, TradeDirection::Short}, {kNaN, TradeDirection::Short},
  };
  for (const auto& [size, want] : cases) {
    Trade t;
    t.size = size;
    EXPECT_EQ(t.direction(), want) << size;
  }
}

// A default Trade has no entry, so close_trade reports NotActive and records no closed trade.
TEST(CloseTrade, RefusesATradeThatIsNotActive) {
  OrderBook book(kNaN, kNaN, false);
  Ledger ledger;
  Trade t;  // no entry
  auto err = close_trade(ledger, book, FillSetup{}, t, Order{});
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text(), "NotActive");
  EXPECT_TRUE(ledger.closed_trades.empty());
}

}  // namespace
}  // namespace kv
