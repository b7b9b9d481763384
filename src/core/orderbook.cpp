#include "core/orderbook.hpp"

#include <algorithm>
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

namespace {
// Half a unit in the last place, relative: no double is farther than this
// share of itself from the real number it was rounded from.
constexpr double kHalfUlp = 0x1p-53;
}  // namespace

Sized Sized::given(double size) { return {size, std::abs(size) * kHalfUlp}; }

Sized Sized::sum(const Sized& a, const Sized& b) {
  const double value = a.value + b.value;
  return {value, a.error + b.error + std::abs(value) * kHalfUlp};
}

const Order& OrderBook::add(double size, std::optional<std::string> tag) {
  pending_.push_back(Order{next_id_++, Order::Kind::Size, to_step(size), std::move(tag), std::nullopt});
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

Sized OrderBook::size_at_fill(const Order& order, const Sized& position) const {
  if (order.kind != Order::Kind::Target) return Sized::given(order.size);
  // The gap stands for the target less the open trades, which the position
  // misses by its drift.
  const Sized gap = Sized::sum({order.size, 0.0}, {-position.value, position.error});
  return {to_step(round_contracts(gap.value, min_qty_, price_scale_)), gap.error};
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

bool points_against(const Trade& trade, double size) { return signum(trade.size) != signum(size); }

// The position is rounded as the book rounds its orders, so that it stays the
// sum of the trades made from them; a flat one is 0.0, never -0.0.
double position_at_step(const OrderBook& book, double position) {
  const double rounded = book.to_step(position);
  return rounded == 0.0 ? 0.0 : rounded;
}

// The running total of the fills, as they change the open trades. Once none is
// open, whatever the total holds is residue: the position is 0.0.
void move_position(Ledger& ledger, const OrderBook& book, double by) {
  if (ledger.open_trades.empty()) {
    ledger.position_size = 0.0;
    ledger.position_drift = 0.0;
    return;
  }
  const Sized moved = Sized::sum(ledger.position(), {by, 0.0});
  ledger.position_size = position_at_step(book, moved.value);
  ledger.position_drift = moved.error;
}

// Below this, a running total of sizes at the step and a fresh sum of the open
// trades both come within a quarter step of the exact count of steps (the float
// error of summing n trades that point one way is under n * |position| * 2^-53),
// so both round to the same value at the step.
constexpr double kExactSteps = 0x1p51 / OrderBook::kSizeFactor;

bool sums_exactly(size_t trades, double magnitude) { return static_cast<double>(trades + 4) * magnitude < kExactSteps; }

// With a step, the position must be the open trades' sum at the step. A running
// total drifts from it by whole steps at billions of contracts, where a float
// no longer holds a millionth: there the sum is taken afresh after the order.
// Without a step, the running total of the fills stands as they give it.
void settle_position(Ledger& ledger, const OrderBook& book, double before, size_t trades_before) {
  if (!book.has_step()) return;
  const double magnitude = std::max(std::abs(before), std::abs(ledger.position_size));
  if (ledger.position_is_sum && sums_exactly(trades_before, magnitude)) return;
  double sum = 0.0;
  for (const Trade& t : ledger.open_trades) sum += t.size;
  ledger.position_size = position_at_step(book, sum);
  ledger.position_is_sum = sums_exactly(ledger.open_trades.size(), std::abs(ledger.position_size));
}

// What an order walks a trade with. A Target is measured against the trades
// as they stand, so their own errors do not enter it; a Size against what
// they stand for.
Sized held_size(const Trade& trade, const Order& order) {
  return {trade.size, order.kind == Order::Kind::Target ? 0.0 : trade.size_error};
}

// Walks the open trades from the oldest against an order that points against
// them (they all point one way, see Ledger): each closes whole or in part.
// Leaves the size left over in `w`.
std::optional<TradeError> offset_open_trades(Ledger& ledger, const OrderBook& book, const FillSetup& s,
                                             const Order& order, Sized& w) {
  while (w.value != 0.0 && !ledger.open_trades.empty() && points_against(ledger.open_trades.front(), w.value)) {
    Trade& trade = ledger.open_trades.front();
    // What is left of a trade is kept at the book's step, as the position is;
    // a remainder that is only residue closes the trade whole.
    const Sized left = Sized::sum(held_size(trade, order), w);
    const bool residue = book.is_residue(left);
    if (residue || std::abs(w.value) >= std::abs(trade.size)) {
      Trade closed = std::move(trade);
      ledger.open_trades.pop_front();
      w = residue ? Sized{} : left;
      if (auto err = close_trade(ledger, book, s, std::move(closed), order)) return err;
    } else {
      const double new_size = book.to_step(left.value);
      if (std::isnan(new_size)) return TradeError::invalid_trade_size(new_size);
      trade.size = new_size;
      trade.size_error = left.error;
      Trade part = trade;
      part.size = signum(new_size) * std::abs(book.to_step(w.value));
      w = Sized{};
      if (auto err = close_trade(ledger, book, s, std::move(part), order)) return err;
      // The trade took the rounded sum and the position lost the part: they part by that rounding.
      ledger.position_drift += std::abs(new_size) * kHalfUlp;
    }
  }
  return std::nullopt;
}

// True when a size brings a position held by trades that it all offsets to
// zero. Walked trade by trade, the float sums of the sizes could leave a few
// units in the last place where the position as a whole comes out at zero.
bool flattens(const Ledger& ledger, const OrderBook& book, const Sized& size) {
  return size.value != 0.0 && !ledger.open_trades.empty() && points_against(ledger.open_trades.front(), size.value) &&
         book.is_residue(Sized::sum(size, ledger.position()));
}

std::optional<TradeError> close_all_trades(Ledger& ledger, const OrderBook& book, const FillSetup& s,
                                           const Order& order) {
  while (!ledger.open_trades.empty()) {
    Trade closed = std::move(ledger.open_trades.front());
    ledger.open_trades.pop_front();
    if (auto err = close_trade(ledger, book, s, std::move(closed), order)) return err;
  }
  return std::nullopt;
}

std::optional<TradeError> fill_against_trades(Ledger& ledger, const OrderBook& book, const FillSetup& s,
                                              const Order& order) {
  Sized w = book.size_at_fill(order, ledger.position());
  // An infinite size, given or overflowed in the rounding, would close every
  // opposite trade before it failed: refuse it first.
  if (std::isinf(w.value)) return TradeError::invalid_trade_size(w.value);
  // A target that the position already holds but for residue orders nothing.
  if (order.kind == Order::Kind::Target && book.is_residue(w)) return std::nullopt;
  if (flattens(ledger, book, w)) return close_all_trades(ledger, book, s, order);
  if (auto err = offset_open_trades(ledger, book, s, order, w)) return err;
  if (w.value == 0.0) return std::nullopt;
  // Whether the leftover may open a trade is judged where it lands, at the
  // book's step: float dust below half a step rounds to 0 and opens nothing.
  const double size = book.to_step(w.value);
  if (size == 0.0 || !validate_contracts(size, book.min_qty())) return std::nullopt;
  if (std::isnan(size)) return TradeError::invalid_trade_size(size);
  const double position = position_at_step(book, size + ledger.position_size);
  if (!std::isfinite(position)) return TradeError::invalid_trade_size(position);
  Trade opened;
  opened.entry = fill_event(book, s, order);
  opened.size = size;
  opened.size_error = w.error;
  opened.pnl = kNaN;  // set by the revaluation of this pass
  ledger.open_trades.push_back(std::move(opened));
  move_position(ledger, book, size);
  return std::nullopt;
}

// A Close_all closes every open trade whole, so nothing is left open however
// the sizes round; the other orders are sized and walked against the trades.
std::optional<TradeError> fill_order(Ledger& ledger, const OrderBook& book, const FillSetup& s, const Order& order) {
  const double before = ledger.position_size;
  const size_t trades_before = ledger.open_trades.size();
  auto err = order.kind == Order::Kind::CloseAll ? close_all_trades(ledger, book, s, order)
                                                 : fill_against_trades(ledger, book, s, order);
  settle_position(ledger, book, before, trades_before);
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
  move_position(ledger, book, -trade.size);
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
      if (auto err = fill_order(ledger, book, s, order)) {
        book.place_pending(s);  // the orders behind it met this pass, as they would have without it
        return err;
      }
    }
  }
  return revalue(ledger, s.price);
}

}  // namespace kv
