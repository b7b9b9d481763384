// The metric functions of kelvane_core: convert the arguments, apply the formula.
#include "core/backtest_types_py.hpp"
#include "core/metrics.hpp"

namespace kv {
namespace {

using py::Args;
using py::Ref;

// One binding per parameter shape (f: float, c: count), converting in parameter order.
template <double (*F)(double, double)>
Ref ff(PyObject*, const Args& a) {
  const double x = a.f64(0);
  return py::from_f64(F(x, a.f64(1)));
}
template <double (*F)(double, double, double)>
Ref fff(PyObject*, const Args& a) {
  const double x = a.f64(0);
  const double y = a.f64(1);
  return py::from_f64(F(x, y, a.f64(2)));
}
template <double (*F)(double, double, double, double)>
Ref ffff(PyObject*, const Args& a) {
  const double x = a.f64(0);
  const double y = a.f64(1);
  const double z = a.f64(2);
  return py::from_f64(F(x, y, z, a.f64(3)));
}
template <double (*F)(double, uint64_t)>
Ref fc(PyObject*, const Args& a) {
  const double x = a.f64(0);
  return py::from_f64(F(x, a.u64(1)));
}
template <double (*F)(uint64_t, uint64_t)>
Ref cc(PyObject*, const Args& a) {
  const uint64_t x = a.u64(0);
  return py::from_f64(F(x, a.u64(1)));
}

Ref expectancy(PyObject*, const Args& a) {
  const std::vector<double> pnl = a.convert(0, py::to_f64_vector);
  return py::from_f64(metrics::expectancy(pnl));
}

namespace m = metrics;

}  // namespace

std::span<PyMethodDef> metric_functions() {
  static PyMethodDef defs[] = {
      py::method<&expectancy>("expectancy", "expectancy(pnl)", {"pnl"}),
      py::method<&ff<&m::expectancy_score>>("expectancy_score", "expectancy_score(expectancy, opportunity_bars)",
                                            {"expectancy", "opportunity_bars"}),
      py::method<&fff<&m::pnl>>("pnl", "pnl(qty, entry_price, current_price)",
                                {"qty", "entry_price", "current_price"}),
      py::method<&ff<&m::profit_factor>>("profit_factor", "profit_factor(gross_profit, gross_loss)",
                                         {"gross_profit", "gross_loss"}),
      py::method<&ff<&m::long_net_profit_ratio>>("long_net_profit_ratio",
                                                 "long_net_profit_ratio(long_net_profit, short_net_profit)",
                                                 {"long_net_profit", "short_net_profit"}),
      py::method<&cc<&m::win_rate>>("win_rate", "win_rate(profitable_trades, total_trades)",
                                    {"profitable_trades", "total_trades"}),
      py::method<&fc<&m::avg_trade>>("avg_trade", "avg_trade(net_profit, closed_trades)",
                                     {"net_profit", "closed_trades"}),
      py::method<&fc<&m::avg_winning_trade>>("avg_winning_trade", "avg_winning_trade(gross_profit, winning_trades)",
                                             {"gross_profit", "winning_trades"}),
      py::method<&fc<&m::avg_losing_trade>>("avg_losing_trade", "avg_losing_trade(gross_loss, losing_trades)",
                                            {"gross_loss", "losing_trades"}),
      py::method<&ff<&m::avg_win_loss_ratio>>("avg_win_loss_ratio",
                                              "avg_win_loss_ratio(avg_winning_trade, avg_losing_trade)",
                                              {"avg_winning_trade", "avg_losing_trade"}),
      py::method<&fff<&m::sharpe_ratio>>("sharpe_ratio", "sharpe_ratio(mean_returns, std_returns, risk_free_rate)",
                                         {"mean_returns", "std_returns", "risk_free_rate"}),
      py::method<&fff<&m::sortino_ratio>>(
          "sortino_ratio", "sortino_ratio(mean_returns, negative_returns_stdev, risk_free_rate)",
          {"mean_returns", "negative_returns_stdev", "risk_free_rate"}),
      py::method<&fff<&m::omega_ratio>>(
          "omega_ratio", "omega_ratio(positive_returns_sum, negative_returns_sum, risk_free_rate)",
          {"positive_returns_sum", "negative_returns_sum", "risk_free_rate"}),
      py::method<&ff<&m::net_profit_pct>>("net_profit_pct", "net_profit_pct(net_profit, initial_capital)",
                                          {"net_profit", "initial_capital"}),
      py::method<&ff<&m::gross_profit_pct>>("gross_profit_pct", "gross_profit_pct(gross_profit, initial_capital)",
                                            {"gross_profit", "initial_capital"}),
      py::method<&ff<&m::gross_loss_pct>>("gross_loss_pct", "gross_loss_pct(gross_loss, initial_capital)",
                                          {"gross_loss", "initial_capital"}),
      py::method<&ff<&m::long_net_profit_pct>>("long_net_profit_pct",
                                               "long_net_profit_pct(long_net_profit, initial_capital)",
                                               {"long_net_profit", "initial_capital"}),
      py::method<&ff<&m::short_net_profit_pct>>("short_net_profit_pct",
                                                "short_net_profit_pct(short_net_profit, initial_capital)",
                                                {"short_net_profit", "initial_capital"}),
      py::method<&ffff<&m::accuracy>>("accuracy", "accuracy(tp_count, fp_count, fn_count, tn_count)",
                                      {"tp_count", "fp_count", "fn_count", "tn_count"}),
      py::method<&ff<&m::precision>>("precision", "precision(tp_count, fp_count)", {"tp_count", "fp_count"}),
      py::method<&ff<&m::recall>>("recall", "recall(tp_count, fn_count)", {"tp_count", "fn_count"}),
      py::method<&ff<&m::f1>>("f1", "f1(precision, recall)", {"precision", "recall"}),
  };
  return defs;
}

}  // namespace kv
