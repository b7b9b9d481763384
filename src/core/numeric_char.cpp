#include "core/numeric_char.hpp"

#include "core/code_ranges.hpp"

namespace kv {

namespace {

// Sorted, merged ranges over every plane; the included file names its Unicode version.
// Rewrite it with `python3 tools/gen_numeric_chars.py` (from that Python's unicodedata).
constexpr CodeRange kNumericRanges[] = {
#include "core/numeric_chars.inc"
};

}  // namespace

bool is_numeric_char(char32_t c) { return in_code_ranges(kNumericRanges, c); }

}  // namespace kv
