#pragma once
// Growable contiguous storage for trivially copyable values, the backing of
// every series. Histories are never trimmed and grow to millions of elements:
// each is one block whose capacity doubles, and a large block grows by
// remapping its pages instead of copying them into freshly faulted ones.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace kv::rt {

namespace detail {
// A block of new_bytes holding the old block's old_bytes; the old block is gone.
void* grow_bytes(void* old, size_t old_bytes, size_t new_bytes);
// Frees a block of grow_bytes, given the size it was grown to.
void free_bytes(void* p, size_t bytes) noexcept;
// The capacity a full block grows to: double (at least 16), or min_cap when more.
constexpr size_t grown_capacity(size_t cap, size_t min_cap) {
  const size_t doubled = cap < 16 ? 16 : cap * 2;
  return doubled < min_cap ? min_cap : doubled;
}
}  // namespace detail

template <class T>
class PodBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  // Move-only: nothing copies a history.
  PodBuffer() = default;
  PodBuffer(PodBuffer&& o) noexcept { swap(o); }
  PodBuffer& operator=(PodBuffer&& o) noexcept {
    swap(o);
    return *this;
  }
  ~PodBuffer() { detail::free_bytes(data_, cap_ * sizeof(T)); }

  void push_back(const T& v) {
    // `v` may refer into this buffer (a series repeating its last element),
    // and growing can move the block: take the value before growing.
    const T value = v;
    if (size_ == cap_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void reserve(size_t n) {
    if (n > cap_) grow(n);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& back() { return data_[size_ - 1]; }
  const T& operator[](size_t i) const { return data_[i]; }
  const T* data() const { return data_; }

 private:
  void grow(size_t min_cap) {
    const size_t cap = detail::grown_capacity(cap_, min_cap);
    data_ = static_cast<T*>(detail::grow_bytes(data_, cap_ * sizeof(T), cap * sizeof(T)));
    cap_ = cap;
  }
  void swap(PodBuffer& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

}  // namespace kv::rt
