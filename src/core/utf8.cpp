/*
 * Decodes UTF-8 one code point at a time and writes code points back as UTF-8 or as a visible
 * escape. decode never fails: a bad or cut-off sequence gives U+FFFD and moves one byte, so a
 * caller's loop always advances. append adds the one to four bytes of a code point. append_escape
 * and is_control_or_invisible let a caller print escapes in place of unreadable characters.
 */
#include "core/utf8.hpp"

#include <cstdio>

namespace kv::utf8 {

namespace {

bool in(char32_t cp, char32_t lo, char32_t hi) { return cp >= lo && cp <= hi; }

}  // namespace

Decoded decode(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return {c, 1};
  size_t len = 0;
  char32_t cp = 0;
  // Leads 0xC0 and 0xC1 fall to the replacement branch: they could only start overlong two-byte
  // forms.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07u;
  } else {
    return {kReplacement, 1};
  }
  // A sequence cut off by the end of the string is malformed.
  if (i + len > s.size()) return {kReplacement, 1};
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return {kReplacement, 1};
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  // Two-byte overlongs are already excluded by the lead range; E0 80 80 gives cp 0 here and is
  // rejected.
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || in(cp, 0xD800, 0xDFFF)) return {kReplacement, 1};
  return {cp, len};
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The byte count follows the code point's range: U+00E9 gives C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void append_escape(std::string& out, char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
  out += buf;
}

bool is_control_or_invisible(char32_t cp) {
  return cp < 0x20 || in(cp, 0x7F, 0x9F) || in(cp, 0x2028, 0x2029) || in(cp, 0x200B, 0x200F) || cp == 0xFEFF;
}

}  // namespace kv::utf8
