#pragma once
// The strategy tester: a position, its order book and its equity series over
// a bar cursor that it shares with the strategy's indicators.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/ctx.hpp"
#include "core/orderbook.hpp"
#include "core/signal.hpp"

namespace kv {

class Backtest {
 public:
  Backtest(SharedCtx ctx, double initial_capital, bool process_orders_on_close, bool debug);

  // Bar steps: they act on the bar under the cursor and never move it.
  void on_bar_open();
  void on_bar_close();
  // Turns a signal into at most one pending order.
  void signal(SignalSlot s);
  void signal(const Signal& s) { signal(s.slot()); }

  // Advances the cursor and runs the bar-open step: the new bar index, or none at the end.
  std::optional<uint64_t> next();
  // One signal per stepped bar, in order; stops at the end of the bars.
  void signal_list(std::span<const SignalSlot> signals);
  // Steps every remaining bar; a bar takes the signal keyed by its index, if any.
  void signal_dict(std::vector<std::pair<uint64_t, SignalSlot>> signals);
  // Steps without signals until the cursor is on the target bar.
  void skip(const CtxSkip& target);

  uint64_t len() const;

  // State, as the last fill pass left it.
  double initial_capital() const { return initial_capital_; }
  bool process_orders_on_close() const { return on_close_; }
  const SharedCtx& ctx() const { return ctx_; }
  const OrderBook& order_book() const { return book_; }
  double price() const { return price_; }
  double open_profit() const { return ledger_.open_profit; }
  double net_profit() const { return ledger_.net_profit; }
  double gross_profit() const { return ledger_.gross_profit; }
  double gross_loss() const { return ledger_.gross_loss; }
  uint64_t winning_trades() const { return ledger_.winning_trades; }
  uint64_t losing_trades() const { return ledger_.losing_trades; }
  double position_size() const { return ledger_.position_size; }
  const std::deque<Trade>& open_trades() const { return ledger_.open_trades; }
  const std::deque<Trade>& closed_trades() const { return ledger_.closed_trades; }
  const std::vector<double>& equity_list() const { return equity_; }
  const std::vector<double>& net_equity_list() const { return net_equity_; }

  // Results.
  double equity() const;
  double net_equity() const;
  std::vector<double> pnl_list() const;
  std::vector<double> returns_list() const;
  double sharpe_ratio(double rfr) const;
  double sortino_ratio(double rfr) const;
  double net_profit_pct() const;
  double gross_profit_pct() const;
  double gross_loss_pct() const;
  double win_rate() const;
  double profit_factor() const;
  double avg_trade() const;
  double avg_winning_trade() const;
  double avg_losing_trade() const;
  double avg_win_loss_ratio() const;
  // Open trades oldest first, then closed trades in closing order.
  std::vector<Trade> trades() const;

 private:
  bool advance();
  // The two bar steps on a bar already read: a driver reads each bar once,
  // since nothing can change the store between its two steps.
  void open_step(const OhlcvBar& bar);
  void close_step(const OhlcvBar& bar);
  // Advance, bar-open step, the slot's signal, bar-close step; false at the end of the bars.
  bool driver_step(SignalSlot s);
  void update_prices(const OhlcvBar& bar);
  void run_fills();
  FillSetup fill_setup() const;
  // The position an Equity_pct signal asks for, or none when it orders nothing.
  std::optional<double> equity_pct_target(double p);
  double sizing_equity() const;

  double initial_capital_;
  bool on_close_;
  // Kept on purpose: the constructor's `debug` flag is part of the record and
  // handed to the order book, but changes nothing.
  bool debug_;
  SharedCtx ctx_;
  double min_tick_;  // the cursor's instrument never changes, so its price step is read once
  OrderBook book_;
  double price_ = kNaN;
  Ledger ledger_;
  double last_equity_pct_ = 0.0;
  double last_pass_equity_;  // equity after the last completed fill pass with a finite one
  std::vector<double> equity_;
  std::vector<double> net_equity_;
};

}  // namespace kv
