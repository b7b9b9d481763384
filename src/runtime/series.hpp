#pragma once
// Per-bar value histories: a contiguous vector, oldest first, never trimmed.
#include <cmath>
#include <cstdint>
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
template <>
struct Missing<OptInt> {
  static OptInt value() { return OptInt::none(); }
};

template <class T>
class Series {
 public:
  // Begin a new bar: append a copy of the last element (an empty series stays empty).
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

// Optional integers keep values and presence flags apart: 9 bytes an element
// instead of a padded 16.
template <>
class Series<OptInt> {
 public:
  void next() {
    if (!values_.empty()) push((*this)[0]);
  }
  void set(OptInt x) {
    if (values_.empty()) {
      push(x);
    } else {
      values_.back() = x.value;
      present_.back() = x.present;
    }
  }
  void push(OptInt x) {
    values_.push_back(x.value);
    present_.push_back(x.present);
  }
  OptInt operator[](uint64_t k) const {
    if (k >= values_.size()) return OptInt::none();
    const size_t i = values_.size() - 1 - k;
    return present_[i] ? OptInt::of(values_[i]) : OptInt::none();
  }
  uint64_t size() const { return values_.size(); }
  void reserve_more(uint64_t n) {
    values_.reserve(values_.size() + n);
    present_.reserve(present_.size() + n);
  }
  bool empty() const { return values_.empty(); }

 private:
  PodBuffer<int64_t> values_;
  PodBuffer<uint8_t> present_;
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
inline double nz(double x, double replacement) { return std::isnan(x) ? replacement : x; }

}  // namespace kv::rt
