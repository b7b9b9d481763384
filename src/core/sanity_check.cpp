/*
 * Checks a bar series and returns one message per problem found. Series-wide messages cover an
 * empty series and volume that is NaN in every bar. Each faulty bar gets one message naming its
 * index and both times, followed by a comma-joined list of ordering and NaN-field problems. Times
 * are compared as optionals, so an absent time orders before every instant.
 */
#include <cmath>

#include "core/ohlcv.hpp"

namespace kv {

namespace {

// std::optional orders an absent time before every instant and two absent
// times as equal, which is the ordering the check compares times by.
using OptTime = std::optional<UtcDateTime>;

void add_problem(std::string& problems, const char* text) {
  if (!problems.empty()) problems += ", ";
  problems += text;
}

}  // namespace

std::vector<std::string> sanity_check_bars(const std::vector<OhlcvBar>& bars) {
  std::vector<std::string> messages;
  if (bars.empty()) messages.emplace_back("ohlcv is empty");
  bool any_volume = false;
  for (const OhlcvBar& b : bars)
    if (!std::isnan(b.volume)) {
      any_volume = true;
      break;
    }
  // An empty series also counts as all-NaN volume, so it produces both series messages. Once this
  // message is given, the per-bar volume check below stays silent.
  const bool volume_all_nan = !any_volume;
  if (volume_all_nan) messages.emplace_back("ohlcv volume is all NaN");

  std::string problems;
  for (size_t i = 0; i < bars.size(); ++i) {
    const OhlcvBar& bar = bars[i];
    const OptTime& open_time = bar.open_time;
    const OptTime& close_time = bar.close_time;
    // One buffer is reused for every bar, so it is emptied before each bar's checks.
    problems.clear();
    // If both times are absent they compare equal, so the bar is flagged here.
    if (close_time <= open_time) add_problem(problems, "close_time <= open_time");
    if (i > 0) {
      const OhlcvBar& prev = bars[i - 1];
      // For example, if the previous bar closes at 10:05 and this one opens at 10:00, the bars
      // overlap and this check flags it.
      if (open_time < prev.close_time) add_problem(problems, "open_time < prev_bar.close_time");
      if (close_time <= prev.close_time) add_problem(problems, "close_time <= prev_bar.close_time");
      if (open_time <= prev.open_time) add_problem(problems, "open_time <= prev_bar.open_time");
    }
    if (std::isnan(bar.open)) add_problem(problems, "open is NaN");
    if (std::isnan(bar.high)) add_problem(problems, "high is NaN");
    if (std::isnan(bar.low)) add_problem(problems, "low is NaN");
    if (std::isnan(bar.close)) add_problem(problems, "close is NaN");
    if (std::isnan(bar.volume) && !volume_all_nan) add_problem(problems, "volume is NaN");
    if (problems.empty()) continue;
    messages.push_back("bar[" + std::to_string(i) + " | " + debug_optional_time(open_time) + " | " +
                       debug_optional_time(close_time) + "]: " + problems);
  }
  return messages;
}

}  // namespace kv
