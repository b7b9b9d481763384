#include "runtime/pod_buffer.hpp"

#include <cstdlib>
#include <new>

namespace kv::rt::detail {

// realloc: glibc grows a large block by remapping its pages, with no copy and
// no second first-touch of the old part.
void* grow_bytes(void* old, size_t, size_t new_bytes) {
  void* p = std::realloc(old, new_bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void free_bytes(void* p) noexcept { std::free(p); }

}  // namespace kv::rt::detail
