// The result getters of Python's Backtest: figures, equity series, ratios and trade copies.
#include <type_traits>
#include <utility>

#include "core/backtest_types_py.hpp"

namespace kv {
namespace {

using py::Args;
using py::Ref;

// Works for any const Backtest getter that returns double, including initial_capital and
// position_size. The getter is read under a shared reference and returned as a Python float.
template <double (Backtest::*Figure)() const>
Ref figure(PyObject* self) {
  py::SharedRef<PyBacktest> bt(self);
  return py::from_f64((bt->engine.*Figure)());
}

// The bool getter needs its own wrapper because figure accepts only getters that return double.
Ref get_on_close(PyObject* self) {
  py::SharedRef<PyBacktest> bt(self);
  return py::from_bool(bt->engine.process_orders_on_close());
}

// Copied under the borrow; the list is made after it is released.
template <auto Series>
Ref series(PyObject* self) {
  // Series getters either return a reference (equity_list) or a new vector (pnl_list,
  // returns_list). Assigning into this vector copies either way, so the list is built from an
  // owned copy.
  std::vector<double> values;
  {
    py::SharedRef<PyBacktest> bt(self);
    values = (bt->engine.*Series)();
  }
  return py::list_of(values, py::from_f64);
}

template <auto Trades>
Ref trades_of(PyObject* self) {
  // Takes the getter's return type with the reference and const removed. That is a
  // std::deque<Trade> for open_trades and closed_trades, and a std::vector<Trade> for trades.
  std::remove_cvref_t<decltype((std::declval<const Backtest&>().*Trades)())> copies;
  {
    py::SharedRef<PyBacktest> bt(self);
    copies = (bt->engine.*Trades)();
  }
  // Each Trade becomes a Python Trade only after the reference is released.
  return py::list_of(copies, py::trade_to_py);
}

template <double (Backtest::*Ratio)(double) const>
Ref ratio(PyObject* self, const Args& a) {
  py::SharedRef<PyBacktest> bt(self);
  // The rfr value is read from argument 0 while the shared reference is held.
  return py::from_f64((bt->engine.*Ratio)(a.f64(0)));
}

}  // namespace

// Only the two ratios are methods, because they take rfr. Every other result is added as a
// getter-only property.
void add_backtest_results(py::TypeBuilder& b) {
  b.methods({
       py::method<&ratio<&Backtest::sharpe_ratio>>("sharpe_ratio", {"rfr"}),
       py::method<&ratio<&Backtest::sortino_ratio>>("sortino_ratio", {"rfr"}),
   })
      .properties({
          py::property<&figure<&Backtest::initial_capital>>("initial_capital"),
          py::property<&get_on_close>("process_orders_on_close"),
          py::property<&figure<&Backtest::equity>>("equity"),
          py::property<&series<&Backtest::equity_list>>("equity_list"),
          py::documented(py::property<&figure<&Backtest::net_equity>>("net_equity"), "`initial_capital + net_profit`"),
          py::property<&series<&Backtest::net_equity_list>>("net_equity_list"),
          py::property<&series<&Backtest::pnl_list>>("pnl_list"),
          py::property<&figure<&Backtest::open_profit>>("open_profit"),
          py::property<&figure<&Backtest::net_profit>>("net_profit"),
          py::property<&figure<&Backtest::net_profit_pct>>("net_profit_pct"),
          py::property<&figure<&Backtest::gross_profit>>("gross_profit"),
          py::property<&figure<&Backtest::gross_profit_pct>>("gross_profit_pct"),
          py::property<&figure<&Backtest::gross_loss>>("gross_loss"),
          py::property<&figure<&Backtest::gross_loss_pct>>("gross_loss_pct"),
          py::property<&figure<&Backtest::win_rate>>("win_rate"),
          py::property<&figure<&Backtest::profit_factor>>("profit_factor"),
          py::property<&figure<&Backtest::avg_trade>>("avg_trade"),
          py::property<&figure<&Backtest::avg_winning_trade>>("avg_winning_trade"),
          py::property<&figure<&Backtest::avg_losing_trade>>("avg_losing_trade"),
          py::property<&figure<&Backtest::avg_win_loss_ratio>>("avg_win_loss_ratio"),
          py::property<&series<&Backtest::returns_list>>("returns_list"),
          py::property<&figure<&Backtest::position_size>>("position_size"),
          py::property<&trades_of<&Backtest::open_trades>>("open_trades"),
          py::property<&trades_of<&Backtest::closed_trades>>("closed_trades"),
          py::property<&trades_of<&Backtest::trades>>("trades"),
      });
}

}  // namespace kv
