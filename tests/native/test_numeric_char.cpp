// The lookup of the numeric-character table at the edges of every range; whether the
// ranges are the right ones is checked against Python's unicodedata by the pytest suite.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "core/numeric_char.hpp"

using namespace kv;

namespace {

struct CodeRange {
  uint32_t first, last;
};

constexpr CodeRange kRanges[] = {
#include "core/numeric_chars.inc"
};

bool numeric(uint32_t cp) { return is_numeric_char(static_cast<char32_t>(cp)); }

TEST(NumericChar, EveryRangeEdgeIsFoundAndItsNeighboursAreNot) {
  for (const CodeRange r : kRanges) {
    EXPECT_TRUE(numeric(r.first)) << std::hex << r.first;
    EXPECT_TRUE(numeric(r.last)) << std::hex << r.last;
    EXPECT_TRUE(numeric(r.first + (r.last - r.first) / 2)) << std::hex << r.first;
    EXPECT_FALSE(numeric(r.first - 1)) << std::hex << r.first - 1;
    EXPECT_FALSE(numeric(r.last + 1)) << std::hex << r.last + 1;
  }
}

TEST(NumericChar, ValuesOutsideEveryRange) {
  for (uint32_t cp : {0x0u, 0x2Fu, 0x3Au, 0x41u, 0xFFFFu, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu})
    EXPECT_FALSE(numeric(cp)) << std::hex << cp;
}

}  // namespace
