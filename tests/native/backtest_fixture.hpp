#pragma once
// Small bar series and checks shared by the backtest suites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/backtest.hpp"

namespace kv::test {

struct Prices {
  double open, close;
};

inline OhlcvBar bar_of(Prices p) {
  OhlcvBar b;
  b.open = p.open;
  b.high = std::fmax(p.open, p.close);
  b.low = std::fmin(p.open, p.close);
  b.close = p.close;
  b.volume = 1.0;
  return b;
}

inline SharedCtx cursor_over(const std::vector<Prices>& prices, Sym sym = {}) {
  std::vector<OhlcvBar> bars;
  for (const auto& p : prices) bars.push_back(bar_of(p));
  return ctx::make(new_store(std::move(bars)), std::move(sym)).ctx;
}

// Bars whose open is the index times 10 plus 100, and whose close is 5 above the open.
inline std::vector<Prices> rising(size_t n) {
  std::vector<Prices> out;
  for (size_t i = 0; i < n; ++i) out.push_back({100.0 + 10.0 * i, 105.0 + 10.0 * i});
  return out;
}

inline double sum_sizes(const std::deque<Trade>& trades) {
  double s = 0.0;
  for (const auto& t : trades) s += t.size;
  return s;
}

// What every completed fill pass leaves behind.
inline void expect_ledger_invariants(const Ledger& l) {
  EXPECT_EQ(l.winning_trades + l.losing_trades, l.closed_trades.size());
  // A float sum of many large trades parts from the position at its step by a few units in the last place.
  EXPECT_NEAR(l.position_size, sum_sizes(l.open_trades), std::max(1e-9, 1e-12 * std::abs(l.position_size)));
  for (const auto& t : l.open_trades) EXPECT_TRUE(t.is_active());
  for (const auto& t : l.closed_trades) EXPECT_TRUE(t.is_closed());
}

inline void expect_backtest_invariants(const Backtest& bt) {
  EXPECT_EQ(bt.winning_trades() + bt.losing_trades(), bt.closed_trades().size());
  EXPECT_NEAR(bt.position_size(), sum_sizes(bt.open_trades()), 1e-9);
  ASSERT_EQ(bt.equity_list().size(), bt.net_equity_list().size());
  if (!bt.equity_list().empty() && !std::isnan(bt.equity_list().back())) {
    EXPECT_EQ(bt.equity_list().back(), (bt.initial_capital() + bt.net_profit()) + bt.open_profit());
    EXPECT_EQ(bt.net_equity_list().back(), bt.initial_capital() + bt.net_profit());
  }
}

}  // namespace kv::test
