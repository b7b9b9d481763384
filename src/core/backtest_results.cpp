// The figures a backtest reports, read from its record as the last fill pass left it.
#include "core/backtest.hpp"
#include "core/metrics.hpp"
#include "core/returns.hpp"

namespace kv {

// With no bar stepped the list is empty and the value is the initial capital. Otherwise it is the
// last entry, which stays the NaN placeholder from the bar-open step until that bar's fill pass
// runs.
double Backtest::equity() const { return equity_.empty() ? initial_capital_ : equity_.back(); }
double Backtest::net_equity() const { return net_equity_.empty() ? initial_capital_ : net_equity_.back(); }

// Covers closed trades only, in the ledger's order.
std::vector<double> Backtest::pnl_list() const {
  std::vector<double> out;
  out.reserve(ledger_.closed_trades.size());
  for (const Trade& t : ledger_.closed_trades) out.push_back(t.pnl);
  return out;
}

// Computed over every equity entry, including the NaN entries of bars that had no price.
std::vector<double> Backtest::returns_list() const { return returns_of(equity_); }

// Both ratios rebuild the returns list on every call.
double Backtest::sharpe_ratio(double rfr) const { return sharpe_of_returns(returns_list(), rfr); }

double Backtest::sortino_ratio(double rfr) const { return sortino_of_returns(returns_list(), rfr); }

double Backtest::net_profit_pct() const { return metrics::net_profit_pct(ledger_.net_profit, initial_capital_); }
double Backtest::gross_profit_pct() const {
  return metrics::gross_profit_pct(ledger_.gross_profit, initial_capital_);
}
double Backtest::gross_loss_pct() const { return metrics::gross_loss_pct(ledger_.gross_loss, initial_capital_); }
double Backtest::win_rate() const {
  // For example, 3 winning trades out of 4 closed passes (3, 4).
  return metrics::win_rate(ledger_.winning_trades, ledger_.closed_trades.size());
}
double Backtest::profit_factor() const { return metrics::profit_factor(ledger_.gross_profit, ledger_.gross_loss); }
double Backtest::avg_trade() const {
  return metrics::avg_trade(ledger_.net_profit, ledger_.closed_trades.size());
}
double Backtest::avg_winning_trade() const {
  return metrics::avg_winning_trade(ledger_.gross_profit, ledger_.winning_trades);
}
double Backtest::avg_losing_trade() const {
  return metrics::avg_losing_trade(ledger_.gross_loss, ledger_.losing_trades);
}
double Backtest::avg_win_loss_ratio() const {
  // The ratio is built from the two averages computed by the methods above.
  return metrics::avg_win_loss_ratio(avg_winning_trade(), avg_losing_trade());
}

// Returns copies: open trades first, then closed trades appended after them.
std::vector<Trade> Backtest::trades() const {
  std::vector<Trade> out(ledger_.open_trades.begin(), ledger_.open_trades.end());
  out.insert(out.end(), ledger_.closed_trades.begin(), ledger_.closed_trades.end());
  return out;
}

}  // namespace kv
