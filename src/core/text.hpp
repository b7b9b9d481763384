#pragma once
// Debug texts shared by the value records: floats, quoted texts, optionals.
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Shortest decimal that reads back to the same double, always with a
// fractional part; exponent form at or above 1e16 and below 1e-4.
std::string debug_float(double v);
// Shortest decimal without exponent, no point when integral ("NaN", "inf").
std::string plain_float(double v);
// A double-quoted text with backslash escapes and \u{..} for the controls and
// invisible characters (utf8::is_control_or_invisible).
std::string debug_quoted(std::string_view utf8);
// "None" or "Some(<quoted>)".
std::string debug_optional_text(const std::optional<std::string>& v);

}  // namespace kv
