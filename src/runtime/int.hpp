#pragma once
// Checked integer arithmetic of the indicator runtime.
#include <cstdint>
#include <limits>

#include "core/error.hpp"
#include "runtime/series.hpp"

namespace kv::rt {

// Quotient truncated toward zero; absent when either side is absent or b is 0.
inline OptInt int_div(OptInt a, OptInt b) {
  if (!a.present || !b.present || b.value == 0) return OptInt::none();
  if (a.value == std::numeric_limits<int64_t>::min() && b.value == -1)
    fail(ErrKind::Overflow, "attempt to divide with overflow");
  return OptInt::of(a.value / b.value);
}

}  // namespace kv::rt
