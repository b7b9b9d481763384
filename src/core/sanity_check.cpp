#include "core/ohlcv.hpp"

namespace kv {

// Placeholder until the bar-series check lands.
std::vector<std::string> sanity_check_bars(const std::vector<OhlcvBar>&) { return {}; }

}  // namespace kv
