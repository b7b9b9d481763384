/*
 * Raises the runtime error for a read of recent values further back than the bars kept, naming the
 * offset in its message.
 */
#include "runtime/recent.hpp"

#include <string>

#include "core/error.hpp"

namespace kv::rt {

void fail_read_past_recent(uint64_t k) {
  fail(ErrKind::Runtime, "a built-in series read " + std::to_string(k) + " bars back keeps no history");
}

}  // namespace kv::rt
