/*
 * Strategy figures computed from plain numbers. Ratios whose divisor may be zero pass through
 * guarded_div; the _pct figures, accuracy, precision and recall divide directly, so a zero divisor
 * there gives an infinity or NaN by IEEE rules.
 */
#include "core/metrics.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/nan.hpp"

namespace kv::metrics {

namespace {
double guarded_div(double numerator, double divisor) { return divisor == 0.0 ? kNaN : numerator / divisor; }
double count(uint64_t n) { return static_cast<double>(n); }
}  // namespace

// A value of 0 or NaN counts as a loss, not a win. Example: {3, 1, -2} keeps wins {3}, so p_win =
// p_loss = 0.5 and the result is (1.5 - 1) / 2 = 0.25. With no wins or no losses an average is 0/0
// and the result is NaN.
double expectancy(std::span<const double> pnl) {
  std::vector<double> wins;
  double loss_sum = 0.0;
  uint64_t losses = 0;
  for (double v : pnl) {
    if (v > 0.0) {
      wins.push_back(v);
    } else {
      loss_sum += v;
      ++losses;
    }
  }
  // The rating leaves out one smallest win (never the largest); a lone win stays.
  if (wins.size() >= 2) {
    // Sorted descending, so pop_back drops one copy of the smallest win.
    std::stable_sort(wins.begin(), wins.end(), std::greater<double>());
    wins.pop_back();
  }
  const double w = count(wins.size());
  const double l = count(losses);
  const double n = w + l;
  const double p_win = n == 0.0 ? 0.0 : w / n;
  const double p_loss = n == 0.0 ? 1.0 : l / n;
  double win_sum = 0.0;
  for (double v : wins) win_sum += v;
  const double avg_win = win_sum / w;
  const double avg_loss = loss_sum / l;
  // Dividing by the absolute loss keeps the sign of the numerator.
  return (avg_win * p_win + p_loss * avg_loss) / std::abs(avg_loss);
}

double expectancy_score(double expectancy, double opportunity_bars) { return expectancy * opportunity_bars; }
// A negative qty gains when the price falls: qty -2, entry 10, current 8 gives 4.
double pnl(double qty, double entry_price, double current_price) { return qty * (current_price - entry_price); }
double profit_factor(double gross_profit, double gross_loss) { return guarded_div(gross_profit, gross_loss); }
// The long profit is negated: long -50, short 100 gives 0.5.
double long_net_profit_ratio(double long_net_profit, double short_net_profit) {
  return guarded_div(-long_net_profit, short_net_profit);
}
double win_rate(uint64_t profitable_trades, uint64_t total_trades) {
  return guarded_div(count(profitable_trades), count(total_trades));
}
double avg_trade(double net_profit, uint64_t closed_trades) { return guarded_div(net_profit, count(closed_trades)); }
double avg_winning_trade(double gross_profit, uint64_t winning_trades) {
  return guarded_div(gross_profit, count(winning_trades));
}
double avg_losing_trade(double gross_loss, uint64_t losing_trades) {
  return guarded_div(gross_loss, count(losing_trades));
}
double avg_win_loss_ratio(double avg_winning_trade, double avg_losing_trade) {
  return guarded_div(avg_winning_trade, avg_losing_trade);
}
// No annualising: risk_free_rate is subtracted as given, in the units of mean_returns.
double sharpe_ratio(double mean_returns, double std_returns, double risk_free_rate) {
  return guarded_div(mean_returns - risk_free_rate, std_returns);
}
double sortino_ratio(double mean_returns, double negative_returns_stdev, double risk_free_rate) {
  return guarded_div(mean_returns - risk_free_rate, negative_returns_stdev);
}
double omega_ratio(double positive_returns_sum, double negative_returns_sum, double risk_free_rate) {
  return guarded_div(positive_returns_sum - risk_free_rate, negative_returns_sum);
}
// A fraction: 250 on 1000 gives 0.25.
double net_profit_pct(double net_profit, double initial_capital) { return net_profit / initial_capital; }
double gross_profit_pct(double gross_profit, double initial_capital) { return gross_profit / initial_capital; }
double gross_loss_pct(double gross_loss, double initial_capital) { return gross_loss / initial_capital; }
double long_net_profit_pct(double long_net_profit, double initial_capital) {
  return long_net_profit / initial_capital;
}
double short_net_profit_pct(double short_net_profit, double initial_capital) {
  return short_net_profit / initial_capital;
}
double accuracy(double tp_count, double fp_count, double fn_count, double tn_count) {
  return (tp_count + tn_count) / (((tp_count + fp_count) + fn_count) + tn_count);
}
// No guard: with tp and fp both 0 the result is 0/0, NaN.
double precision(double tp_count, double fp_count) { return tp_count / (tp_count + fp_count); }
double recall(double tp_count, double fn_count) { return tp_count / (tp_count + fn_count); }
// Example: precision 0.5, recall 1.0 gives 1.0 / 1.5, about 0.667.
double f1(double precision, double recall) { return guarded_div(2.0 * precision * recall, precision + recall); }

}  // namespace kv::metrics
