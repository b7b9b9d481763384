#pragma once
// Sets of code points kept as sorted, merged closed ranges (the generated
// Unicode tables), and the binary search that tells membership.
#include <algorithm>
#include <span>

namespace kv {

struct CodeRange {
  char32_t first, last;
};

inline bool in_code_ranges(std::span<const CodeRange> ranges, char32_t c) {
  const auto r = std::lower_bound(ranges.begin(), ranges.end(), c,
                                  [](const CodeRange& range, char32_t cp) { return range.last < cp; });
  return r != ranges.end() && r->first <= c;
}

}  // namespace kv
