// The figures a backtest reports, read from its record as the last fill pass left it.
#include <cmath>

#include "core/backtest.hpp"
#include "core/metrics.hpp"

namespace kv {

namespace {

struct Spread {
  double mean = kNaN;
  double variance = kNaN;  // population variance, divided by the count
};

// Sums in order, as the figures are defined; NaN for no values.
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

}  // namespace

double Backtest::equity() const { return equity_.empty() ? initial_capital_ : equity_.back(); }
double Backtest::net_equity() const { return net_equity_.empty() ? initial_capital_ : net_equity_.back(); }

std::vector<double> Backtest::pnl_list() const {
  std::vector<double> out;
  out.reserve(ledger_.closed_trades.size());
  for (const Trade& t : ledger_.closed_trades) out.push_back(t.pnl);
  return out;
}

std::vector<double> Backtest::returns_list() const {
  std::vector<double> out;
  if (equity_.size() < 2) return out;
  out.reserve(equity_.size() - 1);
  for (size_t i = 0; i + 1 < equity_.size(); ++i) out.push_back((equity_[i + 1] - equity_[i]) / equity_[i]);
  return out;
}

double Backtest::sharpe_ratio(double rfr) const {
  const Spread s = spread_of(returns_list(), [](double) { return true; });
  return metrics::sharpe_ratio(s.mean, std::sqrt(s.variance), rfr);
}

double Backtest::sortino_ratio(double rfr) const {
  const std::vector<double> r = returns_list();
  const Spread all = spread_of(r, [](double) { return true; });
  // The spread of the negative returns around their own mean, not a downside deviation from zero.
  const Spread negative = spread_of(r, [](double v) { return v < 0.0; });
  return metrics::sortino_ratio(all.mean, std::sqrt(negative.variance), rfr);
}

double Backtest::net_profit_pct() const { return metrics::net_profit_pct(ledger_.net_profit, initial_capital_); }
double Backtest::gross_profit_pct() const {
  return metrics::gross_profit_pct(ledger_.gross_profit, initial_capital_);
}
double Backtest::gross_loss_pct() const { return metrics::gross_loss_pct(ledger_.gross_loss, initial_capital_); }
double Backtest::win_rate() const {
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
  return metrics::avg_win_loss_ratio(avg_winning_trade(), avg_losing_trade());
}

std::vector<Trade> Backtest::trades() const {
  std::vector<Trade> out(ledger_.open_trades.begin(), ledger_.open_trades.end());
  out.insert(out.end(), ledger_.closed_trades.begin(), ledger_.closed_trades.end());
  return out;
}

}  // namespace kv
