#pragma once
// What one bar stands for: a counted calendar or clock unit, ticks, ranges or Unknown.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct Timeframe {
  enum class Unit : uint8_t { Years, Months, Weeks, Days, Hours, Minutes, Seconds, Ticks, Ranges, Unknown };
  Unit unit = Unit::Unknown;
  uint64_t count = 0;

  static Timeframe unknown() { return {}; }

  // Seconds in one unit, or 0 for Ticks, Ranges and Unknown.
  static int64_t unit_seconds(Unit u);
  static const char* unit_name(Unit u);
  static char unit_letter(Unit u);

  std::string text() const;          // "5D", "?"
  std::string variant_text() const;  // "Days(5)", "Unknown"
  static Timeframe parse(std::u32string_view text);
  // The duration in whole seconds; none when it has no duration or exceeds 2^63-1 ms.
  std::optional<int64_t> duration_seconds() const;
  // Seconds exactly as count * unit (may exceed 64 bits): none for units without duration.
  std::optional<__int128> duration_seconds_wide() const;
  // From a duration in whole seconds: the largest unit that fits at least once,
  // its count rounded down (90000 seconds give Days(1)); none below one second.
  static std::optional<Timeframe> from_seconds(int64_t secs);
};

}  // namespace kv
