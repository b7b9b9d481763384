// The one UTF-8 decoder and escape form behind the debug texts and the console
// report, and the debug texts' rule of what they escape.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/report/table.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"

using namespace kv;

namespace {

std::string encoded(char32_t cp) {
  std::string s;
  utf8::append(s, cp);
  return s;
}

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

std::string escape_of(char32_t cp) {
  std::string s;
  utf8::append_escape(s, cp);
  return s;
}

TEST(Utf8, EveryCodePointDecodesBackFromItsEncoding) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (is_surrogate(cp)) continue;
    const std::string s = encoded(cp);
    const utf8::Decoded d = utf8::decode(s, 0);
    ASSERT_EQ(d.cp, cp);
    ASSERT_EQ(d.len, s.size());
  }
}

TEST(Utf8, MalformedInputIsOneReplacementPerByte) {
  const std::vector<std::string> cases = {
      "\x80",              // a stray continuation byte
      "\xc3",              // cut short at the end
      "\xe2\x82",          // cut short at the end
      "\xc3(",             // a lead byte without its continuation
      "\xc0\xaf",          // overlong two-byte form of '/'
      "\xe0\x80\xaf",      // overlong three-byte form
      "\xf0\x80\x80\xaf",  // overlong four-byte form
      "\xed\xa0\x80",      // a surrogate
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
      "\xf5\x80\x80\x80",  // a lead byte no code point uses
      "\xff",
  };
  for (const std::string& s : cases) {
    const utf8::Decoded d = utf8::decode(s, 0);
    EXPECT_EQ(d.cp, utf8::kReplacement) << s;
    EXPECT_EQ(d.len, 1u) << s;
  }
}

TEST(Utf8, EscapeIsLowerCaseHexWithoutLeadingZeros) {
  EXPECT_EQ(escape_of(0), "\\u{0}");
  EXPECT_EQ(escape_of(0x1b), "\\u{1b}");
  EXPECT_EQ(escape_of(0xFEFF), "\\u{feff}");
  EXPECT_EQ(escape_of(0xE007F), "\\u{e007f}");
}

// Each range of the debug texts' rule with its neighbours on both sides, and
// characters the report escapes but the debug texts copy.
struct RuleCase {
  char32_t cp;
  bool escaped;
};

const std::vector<RuleCase> kRuleCases = {
    {0x00, true},    {0x1F, true},    {0x20, false},    {0x7E, false},   {0x7F, true},    {0x9F, true},
    {0xA0, false},   {0xAD, false},   {0x61C, false},   {0x200A, false}, {0x200B, true},  {0x200F, true},
    {0x2010, false}, {0x2027, false}, {0x2028, true},   {0x2029, true},  {0x202A, false}, {0x202E, false},
    {0x202F, false}, {0x205F, false}, {0x2060, false},  {0x2069, false}, {0x206A, false}, {0xFEFE, false},
    {0xFEFF, true},  {0xFF00, false}, {0xDFFFF, false}, {0xE0000, false}, {0xE007F, false}, {0xE0080, false},
    {0x20AC, false}, {0x1F600, false},
};

TEST(Utf8, ControlsAndInvisiblesOfTheDebugTexts) {
  for (const RuleCase& c : kRuleCases)
    EXPECT_EQ(utf8::is_control_or_invisible(c.cp), c.escaped) << std::hex << static_cast<unsigned>(c.cp);
}

// The debug texts escape the controls and invisible characters and copy the rest,
// the characters only the report escapes included.
TEST(Utf8, DebugTextsFollowTheirRule) {
  const std::u32string named = U"\"\\\t\r\n";
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (is_surrogate(cp) || cp == 0 || named.find(cp) != std::u32string::npos) continue;
    const std::string s = encoded(cp);
    const bool escaped = utf8::is_control_or_invisible(cp);
    ASSERT_EQ(debug_quoted(s), "\"" + (escaped ? escape_of(cp) : s) + "\"") << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Utf8, DebugTextsKeepTheirNamedEscapes) {
  EXPECT_EQ(debug_quoted(std::string("a\"b\\c\td\re\nf\0g", 13)), R"("a\"b\\c\td\re\nf\0g")");
}

TEST(Utf8, MalformedInputShowsAsReplacementInBothTexts) {
  const std::string replacement = encoded(utf8::kReplacement);
  EXPECT_EQ(debug_quoted("a\xff" "b"), "\"a" + replacement + "b\"");
  EXPECT_EQ(report::escape_for_console("a\xff" "b"), "a" + replacement + "b");
}

}  // namespace
