/*
 * Produces debug texts for doubles and strings. Both float formatters start from the shortest
 * round-trip digits of the magnitude, split into a digit string and a decimal-point position. They
 * then place the point either positionally or as an exponent, after handling non-finite values and
 * zero separately. Quoted text decodes UTF-8 one code point at a time. Quotes, backslashes, tab,
 * CR, LF and NUL get short escapes; other control or invisible code points go through utf8's
 * escape form.
 */
#include "core/text.hpp"

#include <charconv>
#include <cmath>

#include "core/utf8.hpp"

namespace kv {

namespace {

// Shortest round-trip digits of |v|, without trailing zeros, and where the
// decimal point goes: |v| = 0.DIGITS * 10^point.
struct ShortestDigits {
  std::string digits;
  int point;  // digits before the decimal point; zero or negative when |v| < 1
};

// Takes the scientific form from std::to_chars, drops the point and keeps the exponent. For
// example, 1234.5 gives "1.2345e+03", so digits "12345" and point 4; 0.00123 gives "1.23e-03", so
// digits "123" and point -2.
ShortestDigits shortest_digits(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string s(buf, res.ptr);
  const auto e = s.find('e');
  std::string mant = s.substr(0, e);
  const int exp = std::stoi(s.substr(e + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exp + 1};
}

std::string non_finite(double v) {
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-inf" : "inf";
}

// Handles three cases. A point of -2 with digits "123" gives "0.00123". A point of 4 with digits
// "12" pads to "1200", plus ".0" when forced. A point of 2 with digits "125" splits into "12.5".
std::string positional(const ShortestDigits& d, bool force_fraction) {
  std::string out;
  if (d.point <= 0) {
    out = "0." + std::string(-d.point, '0') + d.digits;
  } else if (static_cast<size_t>(d.point) >= d.digits.size()) {
    out = d.digits + std::string(d.point - d.digits.size(), '0');
    if (force_fraction) out += ".0";
  } else {
    out = d.digits.substr(0, d.point) + "." + d.digits.substr(d.point);
  }
  return out;
}

}  // namespace

std::string debug_float(double v) {
  if (!std::isfinite(v)) return non_finite(v);
  const std::string sign = std::signbit(v) ? "-" : "";
  // Also catches -0.0, which keeps its sign through signbit and prints as "-0.0".
  if (v == 0) return sign + "0.0";
  const double a = std::fabs(v);
  const ShortestDigits d = shortest_digits(v);
  // Uses one leading digit and an exponent of point - 1. For example, 1e-5 has digits "1" and
  // point -4, giving "1e-5"; 1.5e20 gives "1.5e20".
  if (a >= 1e16 || a < 1e-4) {
    std::string out = sign + d.digits.substr(0, 1);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + "e" + std::to_string(d.point - 1);
  }
  return sign + positional(d, true);
}

std::string plain_float(double v) {
  if (!std::isfinite(v)) return non_finite(v);
  const std::string sign = std::signbit(v) ? "-" : "";
  // Integral values print without a point, so 100.0 gives "100" and -0.0 gives "-0".
  if (v == 0) return sign + "0";
  return sign + positional(shortest_digits(v), false);
}

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  // Advances by the decoded length, so a multi-byte code point is escaped or copied as one unit.
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = utf8::decode(s, i);
    switch (d.cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (utf8::is_control_or_invisible(d.cp))
          utf8::append_escape(out, d.cp);
        else
          utf8::append(out, d.cp);
    }
    i += d.len;
  }
  out += '"';
  return out;
}

std::string debug_optional_text(const std::optional<std::string>& v) {
  return v ? "Some(" + debug_quoted(*v) + ")" : "None";
}

}  // namespace kv
