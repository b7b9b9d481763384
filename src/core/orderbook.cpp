#include "core/orderbook.hpp"

#include <cmath>

#include "core/error.hpp"
#include "core/text.hpp"

namespace kv {

namespace {
constexpr double kRoundingNudge = 2.220446049250313e-16;  // 2^-52, added whatever the sign
// From 2^51 steps on, size / scale * scale can miss the step it came from, so a
// rounded size would round to another one: such a size is its own step.
constexpr double kWholeSteps = 2251799813685248.0;  // 2^51
}

double round_to_min_tick(double value, double min_tick) {
  if (std::isnan(value) || std::isnan(min_tick)) return value;
  return std::round(value / min_tick) * min_tick;
}

double round_contracts(double size, double min_qty, double scale) {
  if (std::isnan(min_qty) || !std::isfinite(scale) || scale == 0.0) return size;
  const double steps = size * scale;
  if (std::abs(steps) >= kWholeSteps && std::isfinite(steps)) return size;
  return std::round(steps + kRoundingNudge) / scale;
}

bool validate_contracts(double size, double min_qty) { return std::isnan(min_qty) || std::abs(size) >= min_qty; }

double signum(double x) { return std::isnan(x) ? kNaN : std::copysign(1.0, x); }

std::string TradeError::text() const {
  switch (kind) {
    case Kind::NotEntered: return "NotEntered";
    case Kind::NotActive: return "NotActive";
    case Kind::Closed: return "Closed";
    case Kind::AlreadyEntered: return "AlreadyEntered";
    case Kind::AlreadyClosed: return "AlreadyClosed";
    case Kind::InvalidTradeSize: return "InvalidTradeSize(" + debug_float(size) + ")";
  }
  return "TradeError";
}

const Order& OrderBook::add(double size, std::optional<std::string> tag) {
  pending_.push_back(Order{next_id_++, Order::Kind::Size, round_size(size), std::move(tag), std::nullopt});
  return pending_.back();
}

const Order& OrderBook::add_close_all() {
  pending_.push_back(Order{next_id_++, Order::Kind::CloseAll, 0.0, std::nullopt, std::nullopt});
  return pending_.back();
}

const Order& OrderBook::add_target(double position, std::string tag) {
  pending_.push_back(Order{next_id_++, Order::Kind::Target, position, std::move(tag), std::nullopt});
  return pending_.back();
}

void OrderBook::place_pending(const FillSetup& s) {
  for (Order& o : pending_)
    if (!o.placed_bar) o.placed_bar = order_bar_index(s);
}

double OrderBook::fill_size(const Order& order, double position) const {
  if (order.kind == Order::Kind::Target)
    return round_size(round_contracts(order.size - position, min_qty_, target_scale_));
  return order.size;
}

Order OrderBook::take_oldest() {
  if (pending_.empty()) fail_runtime("Order should exist: the order book has no pending order");
  Order o = std::move(pending_.front());
  pending_.pop_front();
  return o;
}

uint64_t order_bar_index(const FillSetup& s) {
  if (s.on_close || s.bar_index == 0) return s.bar_index;
  return s.bar_index - 1;
}

namespace {

TradeEvent fill_event(const OrderBook& book, const FillSetup& s, const Order& order) {
  return TradeEvent{order.tag, order.placed_bar.value_or(order_bar_index(s)), s.bar_index, book.fill_price(),
                    std::nullopt};
}

// The position is rounded as the book rounds its orders, so that it stays the
// sum of the trades made from them; a flat one is 0.0, never -0.0.
double position_at_step(const OrderBook& book, double position) {
  const double rounded = book.round_size(position);
  return rounded == 0.0 ? 0.0 : rounded;
}

// With a step, the position is set afresh from the open trades after every
// order: a running total drifts from them by whole steps at billions of
// contracts, where a float no longer holds a millionth. Without one, nothing
// is rounded and the running total of the fills stands as they give it.
void anchor_position(Ledger& ledger, const OrderBook& book) {
  if (!book.rounds_sizes()) return;
  double sum = 0.0;
  for (const Trade& t : ledger.open_trades) sum += t.size;
  ledger.position_size = position_at_step(book, sum);
}

// Walks the open trades from the oldest against one order: same-direction
// trades stay, opposite ones close whole or in part. Leaves the size left over in `w`.
std::optional<TradeError> offset_open_trades(Ledger& ledger, const OrderBook& book, const FillSetup& s,
                                             const Order& order, double& w) {
  const double sign = signum(w);
  size_t i = 0;
  while (w != 0.0 && i < ledger.open_trades.size()) {
    Trade& trade = ledger.open_trades[i];
    if (signum(trade.size) == sign) {
      ++i;
      continue;
    }
    // What is left of a trade is rounded at the book's step, as the position
    // is. Float sums put sizes a few units in the last place off that step; a
    // remainder that rounds to no size there is that error, not a trade.
    const double new_size = book.round_size(trade.size + w);
    if (std::abs(w) >= std::abs(trade.size) || new_size == 0.0) {
      Trade closed = std::move(trade);
      ledger.open_trades.erase(ledger.open_trades.begin() + static_cast<std::ptrdiff_t>(i));
      w = w + closed.size;
      if (book.rounds_to_zero(w)) w = 0.0;
      if (auto err = close_trade(ledger, book, s, std::move(closed), order)) return err;
    } else {
      if (std::isnan(new_size)) return TradeError::invalid_trade_size(new_size);
      trade.size = new_size;
      Trade part = trade;
      part.size = signum(new_size) * std::abs(book.round_size(w));
      w = 0.0;
      if (auto err = close_trade(ledger, book, s, std::move(part), order)) return err;
    }
  }
  return std::nullopt;
}

// True when a size brings a position held by trades that it all offsets to zero.
// Walked trade by trade, the float sums of the sizes would leave a residue of a few
// units in the last place as a trade of its own when sizes are not rounded.
bool flattens(const Ledger& ledger, const OrderBook& book, double size) {
  if (size == 0.0 || ledger.open_trades.empty() || !book.rounds_to_zero(size + ledger.position_size)) return false;
  const double sign = signum(size);
  for (const Trade& t : ledger.open_trades)
    if (signum(t.size) == sign) return false;
  return true;
}

std::optional<TradeError> close_all_trades(Ledger& ledger, const OrderBook& book, const FillSetup& s,
                                           const Order& order) {
  while (!ledger.open_trades.empty()) {
    Trade closed = std::move(ledger.open_trades.front());
    ledger.open_trades.pop_front();
    if (auto err = close_trade(ledger, book, s, std::move(closed), order)) return err;
  }
  ledger.position_size = 0.0;
  return std::nullopt;
}

std::optional<TradeError> fill_sized(Ledger& ledger, const OrderBook& book, const FillSetup& s, const Order& order) {
  double w = book.fill_size(order, ledger.position_size);
  // An infinite size, given or overflowed in the rounding, would close every
  // opposite trade before it failed: refuse it first.
  if (std::isinf(w)) return TradeError::invalid_trade_size(w);
  if (flattens(ledger, book, w)) return close_all_trades(ledger, book, s, order);
  if (w != 0.0) {
    if (auto err = offset_open_trades(ledger, book, s, order, w)) return err;
  }
  // Whether the leftover may open a trade is judged before it is rounded: a
  // leftover that float noise put a hair below min_qty opens nothing.
  if (w != 0.0 && validate_contracts(w, book.min_qty())) {
    if (std::isnan(w)) return TradeError::invalid_trade_size(w);
    const double size = book.round_size(w);
    const double position = position_at_step(book, size + ledger.position_size);
    if (!std::isfinite(position)) return TradeError::invalid_trade_size(position);
    if (size == 0.0) return std::nullopt;
    Trade opened;
    opened.entry = fill_event(book, s, order);
    opened.size = size;
    opened.pnl = kNaN;  // set by the revaluation of this pass
    ledger.position_size = position;
    ledger.open_trades.push_back(std::move(opened));
  }
  return std::nullopt;
}

// A Close_all closes every open trade whole, so nothing is left open however
// the sizes round; the other orders are sized and walked against the trades.
std::optional<TradeError> fill_order(Ledger& ledger, const OrderBook& book, const FillSetup& s, const Order& order) {
  auto err = order.kind == Order::Kind::CloseAll ? close_all_trades(ledger, book, s, order)
                                                 : fill_sized(ledger, book, s, order);
  anchor_position(ledger, book);
  return err;
}

std::optional<TradeError> revalue(Ledger& ledger, double price) {
  double sum = 0.0;
  for (Trade& t : ledger.open_trades) {
    if (!t.is_active()) return TradeError::not_active();
    t.pnl = (price - t.entry->price) * t.size;
    sum += t.pnl;
  }
  ledger.open_profit = sum;
  return std::nullopt;
}

}  // namespace

std::optional<TradeError> close_trade(Ledger& ledger, const OrderBook& book, const FillSetup& s, Trade trade,
                                      const Order& order) {
  if (!trade.is_active()) return TradeError::not_active();
  const double fill = book.fill_price();
  trade.pnl = (fill - trade.entry->price) * trade.size;
  trade.exit = fill_event(book, s, order);
  ledger.net_profit += trade.pnl;
  if (trade.pnl > 0.0) {
    ledger.winning_trades += 1;
    ledger.gross_profit += trade.pnl;
  } else {
    ledger.losing_trades += 1;
    ledger.gross_loss += std::abs(trade.pnl);
  }
  ledger.position_size = position_at_step(book, ledger.position_size - trade.size);
  ledger.closed_trades.push_back(std::move(trade));
  return std::nullopt;
}

std::optional<TradeError> process_orders(OrderBook& book, Ledger& ledger, const FillSetup& s) {
  // A missing fill price would book trades at NaN: keep the orders for a bar with a known price.
  if (std::isnan(book.fill_price())) {
    book.place_pending(s);
  } else {
    // An order that did not wait counts as placed by this pass (fill_event).
    while (!book.empty()) {
      const Order order = book.take_oldest();
      if (auto err = fill_order(ledger, book, s, order)) return err;
    }
  }
  return revalue(ledger, s.price);
}

}  // namespace kv
