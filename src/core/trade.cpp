#include "core/trade.hpp"

namespace kv {

// -0.0 counts as long, NaN as short: only a size at or above zero is long.
TradeDirection Trade::direction() const { return size >= 0.0 ? TradeDirection::Long : TradeDirection::Short; }

const char* direction_text(TradeDirection d) {
  return d == TradeDirection::Long ? "TradeDirection.Long" : "TradeDirection.Short";
}

}  // namespace kv
