#include "core/timeframe.hpp"

#include "core/datetime.hpp"

namespace kv {

int64_t Timeframe::unit_seconds(Unit u) {
  switch (u) {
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
  static const char* const names[] = {"Years", "Months",  "Weeks", "Days",   "Hours",
                                      "Minutes", "Seconds", "Ticks", "Ranges", "Unknown"};
  return names[static_cast<int>(u)];
}

char Timeframe::unit_letter(Unit u) {
  static const char letters[] = {'Y', 'M', 'W', 'D', 'h', 'm', 's', 'T', 'R', '?'};
  return letters[static_cast<int>(u)];
}

std::string Timeframe::text() const {
  if (unit == Unit::Unknown) return "?";
  return std::to_string(count) + unit_letter(unit);
}

std::string Timeframe::variant_text() const {
  if (unit == Unit::Unknown) return "Unknown";
  return std::string(unit_name(unit)) + "(" + std::to_string(count) + ")";
}

namespace {

// Characters with the Unicode numeric property (Nd, Nl, No). Only ASCII digits
// make a valid count; any other numeric character still goes to the digit part
// (and so makes the text Unknown) rather than to the unit part.
bool is_numeric_char(char32_t c) {
  if (c >= U'0' && c <= U'9') return true;
  if (c < 0x80) return false;
  static const char32_t ranges[][2] = {
      {0xB2, 0xB3},     {0xB9, 0xB9},     {0xBC, 0xBE},     {0x660, 0x669},   {0x6F0, 0x6F9},
      {0x7C0, 0x7C9},   {0x966, 0x96F},   {0x9E6, 0x9EF},   {0x9F4, 0x9F9},   {0xA66, 0xA6F},
      {0xAE6, 0xAEF},   {0xB66, 0xB6F},   {0xB72, 0xB77},   {0xBE6, 0xBF2},   {0xC66, 0xC6F},
      {0xC78, 0xC7E},   {0xCE6, 0xCEF},   {0xD58, 0xD5E},   {0xD66, 0xD78},   {0xDE6, 0xDEF},
      {0xE50, 0xE59},   {0xED0, 0xED9},   {0xF20, 0xF33},   {0x1040, 0x1049}, {0x1090, 0x1099},
      {0x1369, 0x137C}, {0x16EE, 0x16F0}, {0x17E0, 0x17E9}, {0x17F0, 0x17F9}, {0x1810, 0x1819},
      {0x1946, 0x194F}, {0x19D0, 0x19DA}, {0x1A80, 0x1A89}, {0x1A90, 0x1A99}, {0x1B50, 0x1B59},
      {0x1BB0, 0x1BB9}, {0x1C40, 0x1C49}, {0x1C50, 0x1C59}, {0x2070, 0x2070}, {0x2074, 0x2079},
      {0x2080, 0x2089}, {0x2150, 0x2182}, {0x2185, 0x2189}, {0x2460, 0x249B}, {0x24EA, 0x24FF},
      {0x2776, 0x2793}, {0x2CFD, 0x2CFD}, {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3038, 0x303A},
      {0x3192, 0x3195}, {0x3220, 0x3229}, {0x3248, 0x324F}, {0x3251, 0x325F}, {0x3280, 0x3289},
      {0x32B1, 0x32BF}, {0xA620, 0xA629}, {0xA6E6, 0xA6EF}, {0xA830, 0xA835}, {0xA8D0, 0xA8D9},
      {0xA900, 0xA909}, {0xA9D0, 0xA9D9}, {0xA9F0, 0xA9F9}, {0xAA50, 0xAA59}, {0xABF0, 0xABF9},
      {0xFF10, 0xFF19}, {0x10107, 0x10133}, {0x104A0, 0x104A9}, {0x1D7CE, 0x1D7FF},
      {0x1F100, 0x1F10C}};
  for (const auto& r : ranges)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

}  // namespace

Timeframe Timeframe::parse(std::u32string_view text) {
  if (text.empty() || text == U"?") return unknown();
  std::u32string digits, units;
  for (char32_t c : text) (is_numeric_char(c) ? digits : units).push_back(c);
  if (digits.empty() || units.size() != 1) return unknown();
  uint64_t n = 0;
  for (char32_t c : digits) {
    if (c < U'0' || c > U'9') return unknown();
    const uint64_t d = c - U'0';
    if (n > (UINT64_MAX - d) / 10) return unknown();
    n = n * 10 + d;
  }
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
  if (!wide || *wide > kMaxDurationSecs) return std::nullopt;
  return static_cast<int64_t>(*wide);
}

std::optional<Timeframe> Timeframe::from_seconds(int64_t s) {
  if (s <= 0) return std::nullopt;
  for (int u = 0; u <= static_cast<int>(Unit::Seconds); ++u) {
    const int64_t per = unit_seconds(static_cast<Unit>(u));
    if (s / per >= 1) return Timeframe{static_cast<Unit>(u), static_cast<uint64_t>(s / per)};
  }
  return std::nullopt;
}

}  // namespace kv
