#include "core/report/unprintable_char.hpp"

#include <algorithm>
#include <iterator>

namespace kv::report {

namespace {

struct CodeRange {
  char32_t first, last;
};

// Sorted, merged ranges over every plane; the included file names its Unicode version.
// Rewrite it with `python3 tools/gen_unprintable_chars.py` (from that Python's unicodedata).
constexpr CodeRange kUnprintableRanges[] = {
#include "core/report/unprintable_chars.inc"
};

}  // namespace

bool is_unprintable_char(char32_t c) {
  if (c > 0x10FFFF) return true;
  const auto* r = std::lower_bound(std::begin(kUnprintableRanges), std::end(kUnprintableRanges), c,
                                   [](const CodeRange& range, char32_t cp) { return range.last < cp; });
  return r != std::end(kUnprintableRanges) && r->first <= c;
}

}  // namespace kv::report
