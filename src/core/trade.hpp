#pragma once
// Trades and the fills that open and close them: plain value records.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kv {

struct TradeEvent {
  std::optional<std::string> id;  // the tag of the order that made this fill
  uint64_t order_bar_index = 0;
  uint64_t fill_bar_index = 0;
  double price = 0.0;
  std::optional<std::string> comment;
};

enum class TradeDirection : int8_t { Long = 1, Short = -1 };

struct Trade {
  std::optional<TradeEvent> entry;
  std::optional<TradeEvent> exit;
  double size = 0.0;  // signed contracts; of a closed trade, the part that was closed
  double pnl = 0.0;
  // Bookkeeping of the fills that no Python view shows: the error bound that the
  // size carries where sizes have no step (Sized, in orderbook.hpp).
  double size_error = 0.0;

  bool is_active() const { return entry.has_value() && !exit.has_value(); }
  bool is_closed() const { return exit.has_value(); }
  TradeDirection direction() const;
};

// "TradeDirection.Long" / "TradeDirection.Short"
const char* direction_text(TradeDirection d);

// Key order of a trade's dict form.
inline constexpr std::array<const char*, 4> kTradeDictKeys = {"size", "pnl", "entry", "exit"};

inline constexpr const char* kTradeSizeDoc =
    "the direction and the number of contracts traded in the closed trade. If the value is > 0, the market "
    "position was long. If the value is < 0, the market position was short.";

}  // namespace kv
