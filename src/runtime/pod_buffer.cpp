#include "runtime/pod_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kv::rt::detail {

#if defined(__linux__)

namespace {
// Blocks from this size on are mappings of their own. Growing one remaps its
// pages (no copy, and no second first touch of what it holds), and freeing it
// gives its memory back at once, whatever the C library's heap would decide.
constexpr size_t kMappedBytes = size_t{1} << 17;

bool mapped(size_t bytes) { return bytes >= kMappedBytes; }

void* map(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}
}  // namespace

void* grow_bytes(void* old, size_t old_bytes, size_t new_bytes) {
  if (!mapped(new_bytes)) {
    void* p = std::realloc(old, new_bytes);
    if (!p) throw std::bad_alloc();
    return p;
  }
  if (!old) return map(new_bytes);
  if (mapped(old_bytes)) {
    void* p = mremap(old, old_bytes, new_bytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  void* p = map(new_bytes);
  std::memcpy(p, old, old_bytes);
  std::free(old);
  return p;
}

void free_bytes(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (mapped(bytes))
    munmap(p, bytes);
  else
    std::free(p);
}

#else

void* grow_bytes(void* old, size_t, size_t new_bytes) {
  void* p = std::realloc(old, new_bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void free_bytes(void* p, size_t) noexcept { std::free(p); }

#endif

}  // namespace kv::rt::detail
