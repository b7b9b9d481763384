#include "core/numeric_char.hpp"

#include <algorithm>
#include <iterator>

namespace kv {

namespace {

struct CodeRange {
  char32_t first, last;
};

// Sorted, merged ranges over every plane; the included file names its Unicode version.
// Rewrite it with `python3 tools/gen_numeric_chars.py` (from that Python's unicodedata).
constexpr CodeRange kNumericRanges[] = {
#include "core/numeric_chars.inc"
};

}  // namespace

bool is_numeric_char(char32_t c) {
  const auto* r = std::lower_bound(std::begin(kNumericRanges), std::end(kNumericRanges), c,
                                   [](const CodeRange& range, char32_t cp) { return range.last < cp; });
  return r != std::end(kNumericRanges) && r->first <= c;
}

}  // namespace kv
