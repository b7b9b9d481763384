/*
 * Gives bars and optional times a debug text form. An optional time prints as "Some(<time text>)"
 * or "None". OhlcvBar::text lists every field in declaration order, with the prices and volume
 * passed through debug_float.
 */
#include "core/bar.hpp"

#include "core/text.hpp"

namespace kv {

std::string debug_optional_time(const std::optional<UtcDateTime>& t) {
  return t ? "Some(" + t->text() + ")" : "None";
}

std::string OhlcvBar::text() const {
  return "OhlcvBar { open_time: " + debug_optional_time(open_time) +
         ", close_time: " + debug_optional_time(close_time) + ", open: " + debug_float(open) +
         ", high: " + debug_float(high) + ", low: " + debug_float(low) + ", close: " + debug_float(close) +
         ", volume: " + debug_float(volume) + " }";
}

}  // namespace kv
