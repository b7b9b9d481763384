// The lookup of the report's unprintable-character table at the edges of every
// range, and the report's escape over every code point; whether the ranges are
// the ones Python does not print is checked against unicodedata by the pytest suite.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "code_range_edges.hpp"
#include "core/code_ranges.hpp"
#include "core/report/table.hpp"
#include "core/report/unprintable_char.hpp"
#include "core/utf8.hpp"

using namespace kv;

namespace {

constexpr CodeRange kRanges[] = {
#include "core/report/unprintable_chars.inc"
};

bool unprintable(uint32_t cp) { return report::is_python_unprintable(static_cast<char32_t>(cp)); }

TEST(ReportUnprintableChar, EveryRangeEdgeIsFoundAndItsNeighboursAreNot) {
  test::expect_range_edges(kRanges, unprintable);
}

TEST(ReportUnprintableChar, BeyondUnicodeIsUnprintable) {
  for (uint32_t cp : {0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) EXPECT_TRUE(unprintable(cp)) << std::hex << cp;
}

// Every code point a text can hold: escaped when a range holds it (found here
// by walking the ranges, not by the lookup), copied otherwise.
TEST(ReportUnprintableChar, TheReportEscapesExactlyTheTableCharacters) {
  const CodeRange* range = std::begin(kRanges);
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    while (range != std::end(kRanges) && range->last < cp) ++range;
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // no UTF-8 form
    const bool listed = range != std::end(kRanges) && range->first <= cp;
    std::string text, escape;
    utf8::append(text, cp);
    utf8::append_escape(escape, cp);
    ASSERT_EQ(report::escape_for_console(text), listed ? escape : text) << std::hex << static_cast<unsigned>(cp);
  }
}

}  // namespace
