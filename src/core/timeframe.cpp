/*
 * Provides the tables and conversions for Timeframe: seconds per unit, letters and names indexed
 * by the Unit value, the two text forms, parsing of texts such as "5D", and conversion to and from
 * a duration. The duration is computed in 128 bits so that count times unit cannot overflow. The
 * 64-bit form then narrows it against kMaxDurationSecs.
 */
#include "core/timeframe.hpp"

#include "core/datetime.hpp"
#include "core/numeric_char.hpp"

namespace kv {

int64_t Timeframe::unit_seconds(Unit u) {
  switch (u) {
    // A year counts as 365 days (365 × 86400) and a month as 30 days (30 × 86400), whatever the
    // calendar says.
    case Unit::Years: return 31536000;
    case Unit::Months: return 2592000;
    case Unit::Weeks: return 604800;
    case Unit::Days: return 86400;
    case Unit::Hours: return 3600;
    case Unit::Minutes: return 60;
    case Unit::Seconds: return 1;
    default: return 0;
  }
}

const char* Timeframe::unit_name(Unit u) {
  // Both tables index by the Unit value, so they must follow the enum's order.
  static const char* const names[] = {"Years", "Months",  "Weeks", "Days",   "Hours",
                                      "Minutes", "Seconds", "Ticks", "Ranges", "Unknown"};
  return names[static_cast<int>(u)];
}

char Timeframe::unit_letter(Unit u) {
  static const char letters[] = {'Y', 'M', 'W', 'D', 'h', 'm', 's', 'T', 'R', '?'};
  return letters[static_cast<int>(u)];
}

std::string Timeframe::text() const {
  // Unknown prints "?" whatever its count, and parse reads "?" back as Unknown.
  if (unit == Unit::Unknown) return "?";
  return std::to_string(count) + unit_letter(unit);
}

std::string Timeframe::variant_text() const {
  if (unit == Unit::Unknown) return "Unknown";
  return std::string(unit_name(unit)) + "(" + std::to_string(count) + ")";
}

Timeframe Timeframe::parse(std::u32string_view text) {
  if (text.empty() || text == U"?") return unknown();
  std::u32string digits, units;
  // Only ASCII digits make a count, so any other numeric character (a fraction, another
  // script's digit) makes the text Unknown from the digit part.
  for (char32_t c : text) (is_numeric_char(c) ? digits : units).push_back(c);
  if (digits.empty() || units.size() != 1) return unknown();
  uint64_t n = 0;
  for (char32_t c : digits) {
    if (c < U'0' || c > U'9') return unknown();
    const uint64_t d = c - U'0';
    if (n > (UINT64_MAX - d) / 10) return unknown();  // a count beyond 64 bits
    n = n * 10 + d;
  }
  // Letters are case-sensitive ('M' is months, 'm' is minutes). The loop stops before Unknown, so
  // "5?" gives Unknown. A count of 0 is accepted, so "0D" gives Days(0).
  for (int u = 0; u <= static_cast<int>(Unit::Ranges); ++u)
    if (static_cast<char32_t>(unit_letter(static_cast<Unit>(u))) == units[0]) return {static_cast<Unit>(u), n};
  return unknown();
}

std::optional<__int128> Timeframe::duration_seconds_wide() const {
  const int64_t unit_s = unit_seconds(unit);
  if (unit_s == 0) return std::nullopt;
  return static_cast<__int128>(count) * unit_s;
}

std::optional<int64_t> Timeframe::duration_seconds() const {
  const auto wide = duration_seconds_wide();
  // Ticks, Ranges and Unknown have no duration, and a duration above kMaxDurationSecs also gives
  // none, even though the wide form still has it.
  if (!wide || *wide > kMaxDurationSecs) return std::nullopt;
  return static_cast<int64_t>(*wide);
}

std::optional<Timeframe> Timeframe::from_seconds(int64_t s) {
  if (s <= 0) return std::nullopt;
  // Stops at Seconds, so the divisor is never 0. Units are tried from largest to smallest: 7200
  // gives Hours(2) and 3000000 gives Months(1).
  for (int u = 0; u <= static_cast<int>(Unit::Seconds); ++u) {
    const int64_t per = unit_seconds(static_cast<Unit>(u));
    if (s / per >= 1) return Timeframe{static_cast<Unit>(u), static_cast<uint64_t>(s / per)};
  }
  return std::nullopt;
}

}  // namespace kv
