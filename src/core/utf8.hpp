#pragma once
// One UTF-8 decoder and its escape form, for every text the system writes for
// people to read: the debug texts and the console report. The rule here, the
// controls and invisible characters, is the debug texts'; the report escapes
// what Python does not print (core/report/unprintable_char.hpp).
#include <cstddef>
#include <string>
#include <string_view>

namespace kv::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// One code point and the bytes it took.
struct Decoded {
  char32_t cp;
  size_t len;
};

// The code point starting at byte i; malformed input (a stray or missing
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF) yields
// U+FFFD for one byte, so decoding always moves on.
Decoded decode(std::string_view s, size_t i);

void append(std::string& out, char32_t cp);
// "\u{..}" with lower-case hexadecimal digits and no leading zeros.
void append_escape(std::string& out, char32_t cp);

// The characters the debug texts escape: the control characters (C0, DEL,
// C1), the line and paragraph separators, the zero-width characters
// U+200B-U+200F and the byte-order mark.
bool is_control_or_invisible(char32_t cp);

}  // namespace kv::utf8
