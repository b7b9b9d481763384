#pragma once
// Export of a backtest's trades as a Pine Script version 5 strategy, so a
// charting platform replays the same orders on the same bars.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"

namespace kv {

// One trade as the script needs it: the bars on which its orders were placed
// (not filled) and its signed size. An absent event is written "na".
struct PineTrade {
  std::optional<uint64_t> entry_order_bar;  // entry event's order_bar_index
  std::optional<uint64_t> exit_order_bar;   // exit event's order_bar_index; none while open
  double size = 0.0;
};

// What the bar store holds at an order bar index.
struct PineBarTime {
  enum class Kind { OpenTime, NoSuchBar, NoOpenTime };
  Kind kind = Kind::NoSuchBar;
  int64_t open_time_ms = 0;  // Unix milliseconds, rounded down; only for OpenTime

  static PineBarTime at(int64_t ms) { return {Kind::OpenTime, ms}; }
  static PineBarTime no_such_bar() { return {Kind::NoSuchBar, 0}; }
  static PineBarTime no_open_time() { return {Kind::NoOpenTime, 0}; }
};

// Reads one bar's open time; called once per present trade event, in export order.
using PineBarLookup = std::function<PineBarTime(uint64_t bar_index)>;

struct PineInput {
  double initial_capital = 1000.0;
  // Orders fill at the bar close: the script must fill on the same bar too.
  bool process_orders_on_close = false;
  // Open trades oldest first, then closed trades in closing order.
  std::vector<PineTrade> trades;
  PineBarLookup bar_open_time;
};

// The current UTC time, read to 100 nanoseconds.
UtcDateTime current_utc_time_100ns();

// `Trade.new(...)` for trade number n; throws kv::Error when an order bar is
// missing from the store or has no open time.
std::string pine_trade_line(const PineTrade& trade, uint64_t n, const PineBarLookup& bar_open_time);
std::vector<std::string> pine_trade_lines(const PineInput& in);

// The whole script, stamped with `generated_at`.
std::string to_pine(const PineInput& in, const UtcDateTime& generated_at);

}  // namespace kv
