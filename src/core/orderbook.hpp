#pragma once
// Pending orders, the rounding of prices and sizes, and the fill rules that
// turn orders into trades against the open position.
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/nan.hpp"
#include "core/trade.hpp"

namespace kv {

// A price to the price step, halves away from zero (the C library's round):
// a missing value stays missing; a missing step leaves the value as it is.
double round_to_min_tick(double value, double min_tick);
// Rounds to 1 / scale of a contract, to the nearest step after a nudge of 2^-52
// toward plus infinity whatever the sign: -1.5e-6 becomes -1e-6 at a millionth.
// Unrounded when min_qty is NaN, and when the scale cannot serve as one (NaN,
// zero or infinite), which would turn every size into NaN. A size of 2^51
// steps or more is left as it is, so that rounding a rounded size changes
// nothing; one whose steps overflow becomes an infinity.
double round_contracts(double size, double min_qty, double scale);
// Whether a size may open a trade.
bool validate_contracts(double size, double min_qty);
// 1.0 for +0.0 and above, -1.0 for -0.0 and below, NaN for NaN.
double signum(double x);

struct TradeError {
  // The fills give only NotActive and InvalidTradeSize; the other kinds are
  // kept on purpose, as the named variants of the error.
  enum class Kind : uint8_t { NotEntered, NotActive, Closed, AlreadyEntered, AlreadyClosed, InvalidTradeSize };
  Kind kind = Kind::NotActive;
  double size = kNaN;  // the size of InvalidTradeSize

  static TradeError not_active() { return {Kind::NotActive, kNaN}; }
  static TradeError invalid_trade_size(double s) { return {Kind::InvalidTradeSize, s}; }
  // The variant name; "InvalidTradeSize(NaN)" with its value.
  std::string text() const;
};

struct Order {
  // A size adds to the position. The other two name the position to reach, so
  // they are sized when they fill, against the position the orders before them
  // left: sized when signalled, they would miss orders still pending then, and
  // no projection of those can know which a fill drops below min_qty.
  enum class Kind : uint8_t { Size, CloseAll, Target };

  uint64_t id = 0;  // numbers the book's orders from 0; kept on purpose, though the fills never read it
  Kind kind = Kind::Size;
  double size = 0.0;  // a Size's size at the book's step, a Target's position; unused by CloseAll
  std::optional<std::string> tag;  // becomes the id of the trade events this order fills
  // The bar on which the order counts as placed, given by the first fill pass
  // that meets it without filling it: one with no price to fill at, or one that
  // failed on an order before it. An order filled by the first pass it meets
  // has none and counts as placed by that pass (order_bar_index).
  std::optional<uint64_t> placed_bar;
};

// What a fill pass needs to know of the bar.
struct FillSetup {
  uint64_t bar_index = 0;
  bool on_close = false;  // orders fill at the bar close
  double price = kNaN;    // values the open trades
};

// The bar on which an order first met by a pass of `s` counts as placed: the
// bar before at the open, this bar at the close. An order filled at the open of
// bar 0 was placed before any bar: it counts as bar 0.
uint64_t order_bar_index(const FillSetup& s);

// Without a step, sizes are float sums, which miss what they stand for by a
// few units in the last place. A size carries a bound of that error: half a
// unit in the last place of every size it came from (a caller's decimal is
// held only to that), plus the rounding of every sum on the way. A sum that is
// no larger than its bound is residue and counts as 0; a size as given is
// never residue, however small. With a step, residue is what rounds to 0 there.
struct Sized {
  double value = 0.0;
  double error = 0.0;  // a bound of the value's distance from what it stands for

  static Sized given(double size);
  // The float sum, with the errors of both terms and of its own rounding.
  static Sized sum(const Sized& a, const Sized& b);
};

// Orders wait here from their intake until the next fill pass, oldest first.
// Nothing looks an order up by id, so the queue holds the orders themselves.
class OrderBook {
 public:
  static constexpr double kSizeFactor = 1000000.0;

  OrderBook(double min_qty, double price_scale, bool debug)
      : min_qty_(min_qty), price_scale_(price_scale), debug_(debug) {}

  // Queues an order with the next id: a size taken to the book's step, a close
  // of every open trade, or a position to reach.
  const Order& add(double size, std::optional<std::string> tag);
  const Order& add_close_all();
  const Order& add_target(double position, std::string tag);
  // Gives every pending order that has none the bar it counts as placed on.
  void place_pending(const FillSetup& s);
  // The signed size a Size or Target order fills with, given the position when it fills.
  Sized size_at_fill(const Order& order, const Sized& position) const;
  // A size to 1 / kSizeFactor of a contract. The position is rounded this way
  // too: it is the sum of trades made from these sizes, and a coarser step
  // would part it from them.
  double to_step(double size) const { return round_contracts(size, min_qty_, kSizeFactor); }
  // Sizes are kept at a step only while min_qty is set.
  bool has_step() const { return !std::isnan(min_qty_); }
  // Whether a sum of sizes is only the residue of its terms, and so counts as 0.
  bool is_residue(const Sized& s) const {
    return has_step() ? to_step(s.value) == 0.0 : std::abs(s.value) <= s.error;
  }
  bool empty() const { return pending_.empty(); }
  size_t pending_count() const { return pending_.size(); }
  const std::deque<Order>& pending() const { return pending_; }
  Order take_oldest();

  double min_qty() const { return min_qty_; }
  double fill_price() const { return fill_price_; }
  void set_fill_price(double p) { fill_price_ = p; }

 private:
  std::deque<Order> pending_;
  uint64_t next_id_ = 0;
  double min_qty_;
  double price_scale_;  // the instrument's, the step of a Target's size
  bool debug_;          // kept on purpose: the backtest's flag, stored and never read
  double fill_price_ = kNaN;
};

// The position and its profit bookkeeping, changed only by fill passes.
//
// The open trades always point one way: an order walks the opposite ones from
// the oldest and opens a trade with what is left only once every one of them
// has closed, and a partial close keeps the trade's sign. So an order either
// adds to the open trades or offsets them, and |position| is the sum of their |sizes|.
struct Ledger {
  std::deque<Trade> open_trades;    // oldest first
  std::deque<Trade> closed_trades;  // in closing order
  double position_size = 0.0;  // 0.0 whenever no trade is open
  // Without a step, a bound of the position's distance from the sum of the
  // open trades' sizes: the rounding of every change since it was last flat.
  double position_drift = 0.0;
  // With a step, whether the position is known to be what a fresh sum of the
  // open trades gives at the step, so that it can be kept as a running total.
  bool position_is_sum = true;
  double open_profit = 0.0;
  double net_profit = 0.0;
  double gross_profit = 0.0;
  double gross_loss = 0.0;  // kept positive
  uint64_t winning_trades = 0;
  uint64_t losing_trades = 0;

  Sized position() const { return {position_size, position_drift}; }
};

// Gives an open trade its exit at the fill price and books it.
std::optional<TradeError> close_trade(Ledger& ledger, const OrderBook& book, const FillSetup& s, Trade trade,
                                      const Order& order);

// Fills every pending order at the book's fill price, then revalues the open
// trades at `s.price` into `ledger.open_profit`. While the fill price is missing
// the orders stay queued for a later bar; the revaluation still runs.
// A size that is NaN where it meets a trade or opens one, or that is infinite,
// fails with InvalidTradeSize before the order changes anything:
// the failing order is lost, later orders stay queued with the bar this pass
// gives them, and the revaluation does not run.
std::optional<TradeError> process_orders(OrderBook& book, Ledger& ledger, const FillSetup& s);

}  // namespace kv
