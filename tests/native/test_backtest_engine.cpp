/*
 * Exercises the backtest engine over small bar series. The tests cover when orders fill (at the
 * next open, or at this close when the first flag is set), how a missing open holds orders and a
 * missing close values trades as NaN, how equity-percent signals are sized, and how skips and the
 * list and dict drivers step bars. Each test builds its Backtest over a fresh cursor from the
 * fixture, and most end by checking the shared invariants linking trades, position and equity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "backtest_fixture.hpp"
#include "core/error.hpp"

namespace kv {
namespace {

using test::cursor_over;
using test::expect_backtest_invariants;
using test::rising;

// Marks a missing open or close in a bar series.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Turns signals into the slots that signal_list takes, one per bar in order.
std::vector<SignalSlot> slots(std::initializer_list<Signal> signals) {
  std::vector<SignalSlot> out;
  for (const auto& s : signals) out.push_back(s.slot());
  return out;
}

// With rising(4), bar 2 opens at 120 and closes at 125. An order placed on bar 1 fills at bar 2's
// open, and its open profit is already (125 - 120) * 2 = 10.
TEST(BacktestFills, AtTheNextOpenWhenFillingAtTheOpen) {
  Backtest bt(cursor_over(rising(4)), 1000.0, false, false);
  ASSERT_EQ(bt.next(), 0u);
  ASSERT_EQ(bt.next(), 1u);
  bt.signal(Signal::size(2.0));
  ASSERT_EQ(bt.next(), 2u);
  ASSERT_EQ(bt.open_trades().size(), 1u);
  const TradeEvent& entry = *bt.open_trades()[0].entry;
  EXPECT_EQ(entry.order_bar_index, 1u);
  EXPECT_EQ(entry.fill_bar_index, 2u);
  EXPECT_EQ(entry.price, 120.0);
  EXPECT_EQ(bt.open_profit(), (125.0 - 120.0) * 2.0);  // valued at the close already at the open
  expect_backtest_invariants(bt);
}

// Filling at the close, the size -1 order placed on bar 1 fills at that bar's close of 115. Equity
// is then 1000, since the short is valued at its own entry price.
TEST(BacktestFills, AtThisCloseWhenFillingAtTheClose) {
  Backtest bt(cursor_over(rising(4)), 1000.0, true, false);
  bt.next();
  bt.next();
  EXPECT_TRUE(std::isnan(bt.equity_list().back()));  // placeholder until the close
  bt.signal(Signal::size(-1.0));
  bt.on_bar_close();
  const TradeEvent& entry = *bt.open_trades()[0].entry;
  EXPECT_EQ(entry.order_bar_index, 1u);
  EXPECT_EQ(entry.fill_bar_index, 1u);
  EXPECT_EQ(entry.price, 115.0);
  EXPECT_EQ(bt.equity_list().back(), 1000.0);
  expect_backtest_invariants(bt);
}

// A signal given before the first next still fills at bar 0's open.
TEST(BacktestFills, OrderBeforeTheFirstBarCountsAsPlacedOnBarZero) {
  Backtest bt(cursor_over(rising(2)), 1000.0, false, false);
  bt.signal(Signal::size(1.0));
  bt.next();
  ASSERT_EQ(bt.open_trades().size(), 1u);
  EXPECT_EQ(bt.open_trades()[0].entry->order_bar_index, 0u);
  EXPECT_EQ(bt.open_trades()[0].entry->fill_bar_index, 0u);
}

// Bar 1 has no open, so the order stays pending and equity stays 1000. It fills at bar 2's open of
// 104 but keeps bar 0 as the bar it was placed on.
TEST(BacktestFills, MissingOpenKeepsOrdersForTheNextKnownPrice) {
  Backtest bt(cursor_over({{100.0, 101.0}, {kNaN, 103.0}, {104.0, 105.0}}), 1000.0, false, false);
  bt.next();
  bt.signal(Signal::size(1.0));
  bt.next();
  EXPECT_TRUE(bt.open_trades().empty());
  EXPECT_EQ(bt.order_book().pending_count(), 1u);
  EXPECT_EQ(bt.equity_list().back(), 1000.0);
  bt.next();
  ASSERT_EQ(bt.open_trades().size(), 1u);
  EXPECT_EQ(bt.open_trades()[0].entry->price, 104.0);
  EXPECT_EQ(bt.open_trades()[0].entry->order_bar_index, 0u);  // placed on bar 0, filled on bar 2
  EXPECT_EQ(bt.open_trades()[0].entry->fill_bar_index, 2u);
  expect_backtest_invariants(bt);
}

// The trade entered at bar 0's open of 100. Bar 1 has no close, so price, open profit and equity
// are NaN while net equity stays 1000. Bar 2 closes at 105, giving 5.
TEST(BacktestFills, MissingCloseValuesOpenTradesAsMissing) {
  Backtest bt(cursor_over({{100.0, 101.0}, {102.0, kNaN}, {104.0, 105.0}}), 1000.0, false, false);
  bt.signal(Signal::size(1.0));
  bt.next();
  bt.next();
  EXPECT_TRUE(std::isnan(bt.price()));
  EXPECT_TRUE(std::isnan(bt.open_profit()));
  EXPECT_TRUE(std::isnan(bt.equity()));
  EXPECT_EQ(bt.net_equity(), 1000.0);
  bt.next();
  EXPECT_EQ(bt.open_profit(), 5.0);
  EXPECT_EQ(bt.equity(), 1005.0);
}

// The long signal on bar 0 is sized as equity over that close, 1000 / 105, and its entry id is
// "0". The short on bar 1 uses the equity left after bar 0's close, still 1000, at 115.
TEST(BacktestEquityPct, SizesByTheLastPassWhenFillingAtTheClose) {
  Backtest bt(cursor_over(rising(3)), 1000.0, true, false);
  bt.next();
  bt.signal(Signal::long_());
  bt.on_bar_close();
  ASSERT_EQ(bt.open_trades().size(), 1u);
  EXPECT_EQ(bt.open_trades()[0].size, 1000.0 / 105.0);
  EXPECT_EQ(bt.open_trades()[0].entry->id, "0");
  bt.next();
  bt.signal(Signal::short_());  // sized by the equity after bar 0's close
  bt.on_bar_close();
  EXPECT_DOUBLE_EQ(bt.position_size(), -(1000.0 / 115.0));
  expect_backtest_invariants(bt);
}

// A long signal with no price yet places nothing. Repeating it on bar 0 does place an order, which
// is sized by bar 0's close of 105 and fills on bar 1.
TEST(BacktestEquityPct, NoPriceYetOrdersNothingAndKeepsTheSignalForLater) {
  Backtest bt(cursor_over(rising(3)), 1000.0, false, false);
  bt.signal(Signal::long_());  // before any price
  EXPECT_TRUE(bt.order_book().empty());
  bt.next();
  EXPECT_TRUE(bt.open_trades().empty());
  bt.signal(Signal::long_());  // the same value, now with a price: not filtered as unchanged
  ASSERT_EQ(bt.order_book().pending_count(), 1u);
  bt.next();
  ASSERT_EQ(bt.open_trades().size(), 1u);
  EXPECT_EQ(bt.open_trades()[0].size, 1000.0 / 105.0);
  expect_backtest_invariants(bt);
}

// Only min_qty is set. Half of 1000 at bar 0's close of 105 is about 4.7619048, and the position
// comes out as the number 4.761905 rather than NaN.
TEST(BacktestEquityPct, MissingPriceScaleLeavesThePositionANumber) {
  Sym sym;
  sym.min_qty = 0.001;
  Backtest bt(cursor_over(rising(3), sym), 1000.0, false, false);
  bt.next();
  bt.signal(Signal::equity_pct(0.5));
  bt.next();
  EXPECT_EQ(bt.position_size(), 4.761905);  // rounded only by the order book
  bt.signal(Signal::close_all());
  bt.next();
  EXPECT_EQ(bt.position_size(), 0.0);
  expect_backtest_invariants(bt);
}

// Half a contract is off BTC_USD's price step and 0.00125 off every preset's: the
// position must still follow the trades, so that Close_all leaves nothing open.
TEST(BacktestPosition, FollowsTheTradesUnderEveryPreset) {
  // Each preset runs 0.5 then 0.00125 as two trades. The position must be their exact sum, and
  // close_all must close both.
  for (const Sym& sym : {Sym::btc_usd(), Sym::eth_usd(), Sym::sol_usd(), Sym::doge_usd()}) {
    Backtest bt(cursor_over(rising(5), sym), 10000.0, false, false);
    bt.next();
    bt.signal(Signal::size(0.5));
    bt.next();
    bt.signal(Signal::size(0.00125));
    bt.next();
    EXPECT_EQ(bt.position_size(), 0.50125) << *sym.ticker;
    expect_backtest_invariants(bt);
    bt.signal(Signal::close_all());
    bt.next();
    EXPECT_TRUE(bt.open_trades().empty()) << *sym.ticker;
    EXPECT_EQ(bt.position_size(), 0.0) << *sym.ticker;
    EXPECT_EQ(bt.closed_trades().size(), 2u) << *sym.ticker;
  }
}

// Over an empty store, both steps throw and leave the equity lists empty, and next reports no bar.
TEST(BacktestSteps, FailedOpenStepAppendsNothing) {
  Backtest bt(ctx::make(std::nullopt, std::nullopt).ctx, 1000.0, false, false);
  EXPECT_THROW(bt.on_bar_open(), Error);
  EXPECT_THROW(bt.on_bar_close(), Error);
  EXPECT_TRUE(bt.equity_list().empty());
  EXPECT_TRUE(bt.net_equity_list().empty());
  EXPECT_FALSE(bt.next());
}

// One skip scenario over rising(8), whose bars run from 0 to 7.
struct SkipCase {
  const char* name;
  // Calls of next before the skip, so that 3 advances leave the cursor on bar 2.
  int advances;  // before the skip
  CtxSkip target;
  uint64_t want_index;
  // One entry for each bar the skip steps through.
  size_t want_entries;  // equity entries added by the skip
};

// Runs EndsOnTheTargetBar once for each SkipCase.
class BacktestSkip : public ::testing::TestWithParam<SkipCase> {};

// Counts only the equity entries the skip itself adds, starting from the list size after the
// advances.
TEST_P(BacktestSkip, EndsOnTheTargetBar) {
  const auto& c = GetParam();
  Backtest bt(cursor_over(rising(8)), 1000.0, false, false);
  for (int i = 0; i < c.advances; ++i) bt.next();
  const size_t before = bt.equity_list().size();
  bt.skip(c.target);
  EXPECT_EQ(bt.ctx()->bar_index, c.want_index);
  EXPECT_EQ(bt.equity_list().size() - before, c.want_entries);
}

using K = CtxSkip::Kind;
// Examples: 3 Bars from bar 2 reaches bar 5 with 3 entries. A BarIndex behind the cursor stays on
// bar 5 with none. Before the start, BarIndex 3 steps bars 0 to 3, adding 4 entries. UINT64_MAX
// Bars from bar 0 stops at the last bar, 7, with 7 entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, BacktestSkip,
    ::testing::Values(SkipCase{"bars_from_bar_2", 3, {K::Bars, 3}, 5, 3},
                      SkipCase{"backward_does_nothing", 6, {K::BarIndex, 1}, 5, 0},
                      SkipCase{"end_from_bar_2", 3, {K::End}, 7, 5},
                      SkipCase{"bar_index_before_start", 0, {K::BarIndex, 3}, 3, 4},
                      SkipCase{"end_before_start", 0, {K::End}, 7, 8},
                      SkipCase{"bar_zero_before_start", 0, {K::BarIndex, 0}, 0, 1},
                      SkipCase{"huge_count", 1, {K::Bars, UINT64_MAX}, 7, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Skipping to the end of an empty store neither throws nor records equity.
TEST(BacktestSkip, OnAnEmptyStoreStepsNothing) {
  Backtest bt(ctx::make(std::nullopt, std::nullopt).ctx, 1000.0, false, false);
  bt.skip(CtxSkip{K::End});
  EXPECT_TRUE(bt.equity_list().empty());
}

// Seven slots over five bars: stepping stops at bar 4 with 5 entries, and the two slots past the
// end are dropped. The size 1 signal from bar 0 fills on bar 1.
TEST(BacktestDrivers, SignalListDropsSignalsPastTheEnd) {
  Backtest bt(cursor_over(rising(5)), 1000.0, false, false);
  bt.signal_list(slots({Signal::size(1), Signal::hold(), Signal::hold(), Signal::hold(), Signal::hold(),
                        Signal::size(1), Signal::size(1)}));
  EXPECT_EQ(bt.ctx()->bar_index, 4u);
  EXPECT_EQ(bt.equity_list().size(), 5u);
  ASSERT_EQ(bt.open_trades().size(), 1u);
  EXPECT_EQ(bt.open_trades()[0].entry->fill_bar_index, 1u);
}

// The cursor is on bar 3. Key 2 is already behind it and key 99 lies past the last bar, so only
// key 4's size 1 order is placed. The driver still steps to bar 7.
TEST(BacktestDrivers, SignalDictUsesOnlyKeysOfSteppedBars) {
  Backtest bt(cursor_over(rising(8)), 1000.0, false, false);
  for (int i = 0; i < 4; ++i) bt.next();
  bt.signal_dict({{4, Signal::size(1).slot()}, {2, Signal::size(5).slot()}, {99, Signal::size(7).slot()}});
  EXPECT_EQ(bt.ctx()->bar_index, 7u);
  EXPECT_EQ(bt.equity_list().size(), 8u);
  ASSERT_EQ(bt.open_trades().size(), 1u);
  EXPECT_EQ(bt.open_trades()[0].size, 1.0);
  EXPECT_EQ(bt.open_trades()[0].entry->order_bar_index, 4u);
}

// A scripted strategy that opens, adds, cuts, flips and closes, checked after every pass.
TEST(BacktestInvariants, HoldAfterEveryPass) {
  // Runs in both fill modes, with a quantity step and a price scale, over 40 bars whose opens and
  // closes oscillate. The invariants are checked after each open and each close.
  for (bool on_close : {false, true}) {
    Sym sym;
    sym.min_qty = 0.001;
    sym.price_scale = 1000.0;
    std::vector<test::Prices> prices;
    for (int i = 0; i < 40; ++i) prices.push_back({100.0 + std::sin(i * 0.7) * 9.0, 100.0 + std::cos(i * 0.5) * 8.0});
    Backtest bt(cursor_over(prices, sym), 1000.0, on_close, false);
    const Signal script[] = {Signal::size(2),        Signal::size(1),      Signal::size(-1.5), Signal::size(-4),
                             Signal::equity_pct(0.5), Signal::hold(),       Signal::long_(),    Signal::short_(),
                             Signal::close_all(),     Signal::size(0.333), Signal::equity_pct(-0.25)};
    int k = 0;
    // next tests true on every bar, bar 0 included, which is why 40 equity entries come out.
    while (bt.next()) {
      expect_backtest_invariants(bt);
      // Cycles the eleven-signal script, one signal per bar.
      bt.signal(script[k++ % std::size(script)]);
      bt.on_bar_close();
      expect_backtest_invariants(bt);
    }
    EXPECT_GT(bt.closed_trades().size(), 10u);
    EXPECT_EQ(bt.equity_list().size(), 40u);
  }
}

}  // namespace
}  // namespace kv
