#pragma once
// The lookup of a generated code-point table at the edges of every range: both
// ends and the middle of each range are members, the code points just outside
// are not.
#include <gtest/gtest.h>

#include <span>

#include "core/code_ranges.hpp"

namespace kv::test {

template <class IsMember>
void expect_range_edges(std::span<const CodeRange> ranges, IsMember is_member) {
  const auto hex = [](char32_t cp) { return static_cast<unsigned>(cp); };
  for (const CodeRange r : ranges) {
    EXPECT_TRUE(is_member(r.first)) << std::hex << hex(r.first);
    EXPECT_TRUE(is_member(r.last)) << std::hex << hex(r.last);
    EXPECT_TRUE(is_member(r.first + (r.last - r.first) / 2)) << std::hex << hex(r.first);
    if (r.first > 0) {
      EXPECT_FALSE(is_member(r.first - 1)) << std::hex << hex(r.first - 1);
    }
    if (r.last < 0x10FFFF) {
      EXPECT_FALSE(is_member(r.last + 1)) << std::hex << hex(r.last + 1);
    }
  }
}

}  // namespace kv::test
