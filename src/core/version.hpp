/*
 * Holds the library's version string as one compile-time constant.
 */
#pragma once

namespace kv {
inline constexpr const char* kVersion = "0.0.1-dev.29";
}
