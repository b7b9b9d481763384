#include "core/report/unprintable_char.hpp"

#include "core/code_ranges.hpp"

namespace kv::report {

namespace {

// Sorted, merged ranges over every plane; the included file names its Unicode version.
// Rewrite it with `python3 tools/gen_unprintable_chars.py` (from that Python's unicodedata).
constexpr CodeRange kUnprintableRanges[] = {
#include "core/report/unprintable_chars.inc"
};

}  // namespace

bool is_python_unprintable(char32_t c) { return c > 0x10FFFF || in_code_ranges(kUnprintableRanges, c); }

}  // namespace kv::report
