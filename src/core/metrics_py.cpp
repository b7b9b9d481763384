// The metric functions of kelvane_core: convert the arguments, apply the formula.
#include <tuple>
#include <utility>

#include "core/backtest_types_py.hpp"
#include "core/metrics.hpp"

namespace kv {
namespace {

using py::Args;
using py::Ref;

// Converts argument i to a parameter type; only double and uint64_t have definitions, so a formula
// with any other parameter type does not link.
template <class P>
P argument(const Args& a, int i);
template <>
double argument<double>(const Args& a, int i) {
  return a.f64(i);
}
template <>
uint64_t argument<uint64_t>(const Args& a, int i) {
  return a.u64(i);
}

// The binding of a formula over floats (f64) and counts (u64).
template <auto F>
struct Formula;
// Matches only functions returning double and deduces their parameter types P from the pointer;
// anything else meets the undefined primary template and does not compile.
template <class... P, double (*F)(P...)>
struct Formula<F> {
  // The index sequence pairs argument i with parameter i: for win_rate(uint64_t, uint64_t) it
  // reads a.u64(0) and a.u64(1).
  static Ref call(PyObject*, const Args& a) { return apply(a, std::index_sequence_for<P...>{}); }

  template <size_t... I>
  static Ref apply(const Args& a, std::index_sequence<I...>) {
    // A braced list converts the arguments in parameter order.
    const std::tuple<P...> values{argument<P>(a, static_cast<int>(I))...};
    // std::apply unpacks the tuple into F, and the double result goes back as a Python float, NaN
    // included.
    return py::from_f64(std::apply(F, values));
  }
};

// A function-pointer constant, so each formula can be passed as the template argument of
// py::function.
template <auto F>
constexpr py::MethodFn formula = &Formula<F>::call;

// Takes one sequence converted whole to a vector of doubles; a failed conversion raises before any
// metric runs, and an empty sequence gives NaN.
Ref expectancy(PyObject*, const Args& a) {
  const std::vector<double> pnl = a.convert(0, py::to_f64_vector);
  return py::from_f64(metrics::expectancy(pnl));
}

namespace m = metrics;

}  // namespace

// The keyword names must follow each C++ parameter order, since Formula binds argument i to
// parameter i. The static array is built on the first call and lives to program exit, so the
// returned span stays valid.
std::span<PyMethodDef> metric_functions() {
  static PyMethodDef defs[] = {
      py::function<&expectancy>("expectancy", {"pnl"}),
      py::function<formula<&m::expectancy_score>>("expectancy_score", {"expectancy", "opportunity_bars"}),
      py::function<formula<&m::pnl>>("pnl", {"qty", "entry_price", "current_price"}),
      py::function<formula<&m::profit_factor>>("profit_factor", {"gross_profit", "gross_loss"}),
      py::function<formula<&m::long_net_profit_ratio>>("long_net_profit_ratio",
                                                        {"long_net_profit", "short_net_profit"}),
      py::function<formula<&m::win_rate>>("win_rate", {"profitable_trades", "total_trades"}),
      py::function<formula<&m::avg_trade>>("avg_trade", {"net_profit", "closed_trades"}),
      py::function<formula<&m::avg_winning_trade>>("avg_winning_trade", {"gross_profit", "winning_trades"}),
      py::function<formula<&m::avg_losing_trade>>("avg_losing_trade", {"gross_loss", "losing_trades"}),
      py::function<formula<&m::avg_win_loss_ratio>>("avg_win_loss_ratio", {"avg_winning_trade", "avg_losing_trade"}),
      py::function<formula<&m::sharpe_ratio>>("sharpe_ratio", {"mean_returns", "std_returns", "risk_free_rate"}),
      py::function<formula<&m::sortino_ratio>>("sortino_ratio",
                                               {"mean_returns", "negative_returns_stdev", "risk_free_rate"}),
      py::function<formula<&m::omega_ratio>>("omega_ratio",
                                             {"positive_returns_sum", "negative_returns_sum", "risk_free_rate"}),
      py::function<formula<&m::net_profit_pct>>("net_profit_pct", {"net_profit", "initial_capital"}),
      py::function<formula<&m::gross_profit_pct>>("gross_profit_pct", {"gross_profit", "initial_capital"}),
      py::function<formula<&m::gross_loss_pct>>("gross_loss_pct", {"gross_loss", "initial_capital"}),
      py::function<formula<&m::long_net_profit_pct>>("long_net_profit_pct", {"long_net_profit", "initial_capital"}),
      py::function<formula<&m::short_net_profit_pct>>("short_net_profit_pct", {"short_net_profit", "initial_capital"}),
      py::function<formula<&m::accuracy>>("accuracy", {"tp_count", "fp_count", "fn_count", "tn_count"}),
      py::function<formula<&m::precision>>("precision", {"tp_count", "fp_count"}),
      py::function<formula<&m::recall>>("recall", {"tp_count", "fn_count"}),
      py::function<formula<&m::f1>>("f1", {"precision", "recall"}),
  };
  return defs;
}

}  // namespace kv
