/*
 * Flattens a backtest into the plain records read by the script export and the console report.
 * Each trade is reduced to the order bars of its entry and exit plus its size. A bar's open time
 * is looked up later, when asked for, through a closure that holds its own handle to the context
 * and takes a shared borrow only around the fetch. Report figures are copied at once, and both
 * ratios use a zero risk-free rate.
 */
#include "core/backtest_export.hpp"

namespace kv {

namespace {
// Gives none when the event is absent, such as an open trade that has no exit.
std::optional<uint64_t> order_bar(const std::optional<TradeEvent>& e) {
  return e ? std::optional<uint64_t>(e->order_bar_index) : std::nullopt;
}
}  // namespace

PineInput pine_input_of(const Backtest& bt) {
  PineInput in;
  in.initial_capital = bt.initial_capital();
  in.process_orders_on_close = bt.process_orders_on_close();
  for (const Trade& t : bt.trades()) in.trades.push_back(PineTrade{order_bar(t.entry), order_bar(t.exit), t.size});
  // Captured by value, so the lookup holds its own handle to the context rather than referring to
  // the backtest.
  SharedCtx ctx = bt.ctx();
  in.bar_open_time = [ctx](uint64_t index) {
    std::optional<OhlcvBar> bar;
    {
      SharedBorrowGuard g(ctx->borrow);
      bar = ctx->ohlcv->get(index);
    }
    // There are three outcomes: no bar at the index, a bar with no open time, or the bar's open
    // time in Unix milliseconds.
    if (!bar) return PineBarTime::no_such_bar();
    if (!bar->open_time) return PineBarTime::no_open_time();
    return PineBarTime::at(bar->open_time->to_unix_ms());
  };
  return in;
}

report::ReportInput report_input_of(const Backtest& bt) {
  report::ReportInput in;
  in.initial_capital = bt.initial_capital();
  in.net_profit = bt.net_profit();
  in.gross_profit = bt.gross_profit();
  in.gross_loss = bt.gross_loss();
  in.open_profit = bt.open_profit();
  in.winning_trades = bt.winning_trades();
  in.losing_trades = bt.losing_trades();
  in.closed_trades = bt.closed_trades().size();
  in.sharpe_ratio = bt.sharpe_ratio(0.0);
  in.sortino_ratio = bt.sortino_ratio(0.0);
  in.net_equity = bt.net_equity_list();
  {
    // The symbol's currency is read under a shared borrow of the context.
    SharedBorrowGuard g(bt.ctx()->borrow);
    in.currency = bt.ctx()->sym.currency;
  }
  return in;
}

}  // namespace kv
