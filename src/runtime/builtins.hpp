#pragma once
// The twelve built-in series of the runtime context as a set, one bit each in
// field order: which of them a context records, and which a step reads.
#include <cstdint>

namespace kv::rt {

using BuiltinSet = uint16_t;

namespace builtin {
inline constexpr BuiltinSet kOpen = 1 << 0, kHigh = 1 << 1, kLow = 1 << 2, kClose = 1 << 3, kVolume = 1 << 4,
                            kHl2 = 1 << 5, kHlc3 = 1 << 6, kHlcc4 = 1 << 7, kBarIndex = 1 << 8,
                            kLastBarIndex = 1 << 9, kOpenTime = 1 << 10, kCloseTime = 1 << 11;
inline constexpr BuiltinSet kNone = 0;
inline constexpr BuiltinSet kAll = (1 << 12) - 1;
inline constexpr BuiltinSet kHighLowClose = kHigh | kLow | kClose;
inline constexpr BuiltinSet kDerived = kHl2 | kHlc3 | kHlcc4;
inline constexpr BuiltinSet kFloats = kOpen | kHighLowClose | kVolume;
}  // namespace builtin

constexpr bool contains(BuiltinSet set, BuiltinSet subset) { return (set & subset) == subset; }

// The series a context stores to serve reads of `readable`: the derived
// prices are computed on read from high, low and close, which are stored.
constexpr BuiltinSet stored_for(BuiltinSet readable) {
  const BuiltinSet derived = readable & builtin::kDerived;
  return static_cast<BuiltinSet>((readable & ~builtin::kDerived) | (derived ? builtin::kHighLowClose : builtin::kNone));
}

// The series a context records to serve reads of `readable`: those, and
// high, low and close when a derived price is among them.
constexpr BuiltinSet recorded_for(BuiltinSet readable) {
  return static_cast<BuiltinSet>(readable | (stored_for(readable) & builtin::kHighLowClose));
}

}  // namespace kv::rt
