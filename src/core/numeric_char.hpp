#pragma once
// Whether a code point has the Unicode numeric property (general category Nd, Nl or No).
namespace kv {

bool is_numeric_char(char32_t c);

}  // namespace kv
