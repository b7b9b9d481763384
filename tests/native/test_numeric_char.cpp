// The lookup of the numeric-character table at the edges of every range; whether the
// ranges are the right ones is checked against Python's unicodedata by the pytest suite.
#include <gtest/gtest.h>

#include <cstdint>

#include "code_range_edges.hpp"
#include "core/code_ranges.hpp"
#include "core/numeric_char.hpp"

using namespace kv;

namespace {

constexpr CodeRange kRanges[] = {
#include "core/numeric_chars.inc"
};

bool numeric(uint32_t cp) { return is_numeric_char(static_cast<char32_t>(cp)); }

TEST(NumericChar, EveryRangeEdgeIsFoundAndItsNeighboursAreNot) {
  test::expect_range_edges(kRanges, numeric);
}

TEST(NumericChar, ValuesOutsideEveryRange) {
  for (uint32_t cp : {0x0u, 0x2Fu, 0x3Au, 0x41u, 0xFFFFu, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu})
    EXPECT_FALSE(numeric(cp)) << std::hex << cp;
}

}  // namespace
