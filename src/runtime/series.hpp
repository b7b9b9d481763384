#pragma once
// Per-bar value histories: a contiguous vector, oldest first, never trimmed.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/bar.hpp"
#include "runtime/pod_buffer.hpp"

namespace kv::rt {

// Bool with na: 0 false, 1 true, 2 na.
using BoolNa = uint8_t;
inline constexpr BoolNa kFalse = 0, kTrue = 1, kNa = 2;

struct OptInt {
  int64_t value = 0;
  bool present = false;
  static OptInt none() { return {}; }
  static OptInt of(int64_t v) { return {v, true}; }
  bool operator==(const OptInt&) const = default;
};

template <class T>
struct Missing;
template <>
struct Missing<double> {
  static double value() { return kNaN; }
};
template <>
struct Missing<BoolNa> {
  static BoolNa value() { return kNa; }
};

template <class T>
class Series {
 public:
  // Kept on purpose, though the steps write with push: next and set are the
  // runtime's pair for a bar. Begin a new bar: append a copy of the last
  // element (an empty series stays empty).
  void next() {
    if (!v_.empty()) v_.push_back(v_.back());
  }
  // Replace the last element; on an empty series append.
  void set(T x) {
    if (v_.empty())
      v_.push_back(x);
    else
      v_.back() = x;
  }
  // next-then-set in one: appends exactly one element.
  void push(T x) { v_.push_back(x); }
  // The element k bars back; the missing value past the start.
  T operator[](uint64_t k) const { return k < v_.size() ? v_[v_.size() - 1 - k] : Missing<T>::value(); }
  uint64_t size() const { return v_.size(); }
  void reserve_more(uint64_t n) { v_.reserve(v_.size() + n); }
  bool empty() const { return v_.empty(); }
  const PodBuffer<T>& values() const { return v_; }

 private:
  PodBuffer<T> v_;
};

// Optional integers keep values and presence flags apart, in one block (the
// values, then the flags): 9 bytes an element instead of a padded 16.
class OptIntBuffer {
 public:
  OptIntBuffer() = default;
  OptIntBuffer(const OptIntBuffer&) = delete;
  OptIntBuffer& operator=(const OptIntBuffer&) = delete;
  ~OptIntBuffer() { detail::free_bytes(data_, cap_ * kElementBytes); }

  void push_back(OptInt x) {
    if (size_ == cap_) grow(size_ + 1);
    put(size_++, x);
  }
  void set_back(OptInt x) { put(size_ - 1, x); }
  OptInt at(size_t i) const { return flags()[i] ? OptInt::of(values()[i]) : OptInt::none(); }
  void reserve(size_t n) {
    if (n > cap_) grow(n);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr size_t kElementBytes = sizeof(int64_t) + 1;
  int64_t* values() const { return static_cast<int64_t*>(data_); }
  uint8_t* flags() const { return reinterpret_cast<uint8_t*>(values() + cap_); }
  void put(size_t i, OptInt x) {
    values()[i] = x.value;
    flags()[i] = x.present;
  }
  void grow(size_t min_cap) {
    const size_t cap = detail::grown_capacity(cap_, min_cap);
    data_ = detail::grow_bytes(data_, cap_ * kElementBytes, cap * kElementBytes);
    // The flags still follow the old capacity's values: move them behind the new one's.
    auto* bytes = static_cast<unsigned char*>(data_);
    if (size_) std::memmove(bytes + cap * sizeof(int64_t), bytes + cap_ * sizeof(int64_t), size_);
    cap_ = cap;
  }

  void* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

template <>
class Series<OptInt> {
 public:
  void next() {
    if (!v_.empty()) v_.push_back(v_.at(v_.size() - 1));
  }
  void set(OptInt x) {
    if (v_.empty())
      v_.push_back(x);
    else
      v_.set_back(x);
  }
  void push(OptInt x) { v_.push_back(x); }
  OptInt operator[](uint64_t k) const { return k < v_.size() ? v_.at(v_.size() - 1 - k) : OptInt::none(); }
  uint64_t size() const { return v_.size(); }
  void reserve_more(uint64_t n) { v_.reserve(v_.size() + n); }
  bool empty() const { return v_.empty(); }

 private:
  OptIntBuffer v_;
};

// Optional integers that are present in every element (bar indices): the
// values alone, read back as present.
class PresentIntSeries {
 public:
  void push(int64_t v) { values_.push_back(v); }
  OptInt operator[](uint64_t k) const {
    return k < values_.size() ? OptInt::of(values_[values_.size() - 1 - k]) : OptInt::none();
  }
  uint64_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  void reserve_more(uint64_t n) { values_.reserve(values_.size() + n); }

 private:
  PodBuffer<int64_t> values_;
};

using FloatSeries = Series<double>;
using BoolSeries = Series<BoolNa>;
using IntSeries = Series<OptInt>;

inline bool na(double x) { return std::isnan(x); }
inline double nz(double x) { return std::isnan(x) ? 0.0 : x; }

}  // namespace kv::rt
