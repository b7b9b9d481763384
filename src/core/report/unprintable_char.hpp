#pragma once
// Whether a code point is one that Python's str.isprintable() rejects: the
// general categories Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs but for the ASCII
// space. Values beyond U+10FFFF, which no text holds, count as unprintable.
namespace kv::report {

bool is_python_unprintable(char32_t c);

}  // namespace kv::report
