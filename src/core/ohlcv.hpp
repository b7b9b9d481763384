#pragma once
// The shared bar store (atomic count, read-write lock) and its read interface.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bar.hpp"
#include "core/timeframe.hpp"

namespace kv {

struct OhlcvData {
  std::vector<OhlcvBar> bars;
  Timeframe timeframe;
};

// Every entry into the system holds the interpreter lock and never calls into
// Python while it holds a store lock, so a lock that is already taken can only
// mean re-entry on the same thread: that is refused instead of deadlocking.
class StoreLock {
 public:
  // Inline: the per-bar reads of the indicators take it on every step.
  void lock_shared() {
    const int32_t cur = state_.load(std::memory_order_relaxed);
    if (cur < 0) fail_reentry();
    state_.store(cur + 1, std::memory_order_relaxed);
  }
  void unlock_shared() noexcept { state_.store(state_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed); }
  void lock();
  void unlock() noexcept { state_.store(0, std::memory_order_relaxed); }

 private:
  [[noreturn]] static void fail_reentry();
  std::atomic<int32_t> state_{0};  // -1: one writer, n > 0: n readers
};

struct Store {
  StoreLock lock;
  OhlcvData data;
};

using ArcOhlcv = std::shared_ptr<Store>;

ArcOhlcv new_store(std::vector<OhlcvBar> bars = {}, Timeframe tf = {});

// RAII holds on a store's lock.
class ReadLock {
 public:
  explicit ReadLock(Store& s) : s_(s) { s_.lock.lock_shared(); }
  ~ReadLock() { s_.lock.unlock_shared(); }
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;
  const OhlcvData& data() const { return s_.data; }

 private:
  Store& s_;
};

class WriteLock {
 public:
  explicit WriteLock(Store& s) : s_(s) { s_.lock.lock(); }
  ~WriteLock() { s_.lock.unlock(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  OhlcvData& data() { return s_.data; }

 private:
  Store& s_;
};

struct OhlcvColumns {
  std::vector<std::optional<UtcDateTime>> open_time, close_time;
  std::vector<double> open, high, low, close, volume;
};

// Read interface of a bar source. Every result is a copy.
class OhlcvReader {
 public:
  virtual ~OhlcvReader() = default;
  // Kept on purpose, though nothing calls them: debug_fmt, slice and
  // sanity_check are named operations of the read interface, beside those
  // the cursor, the Ohlcv class and the backtest use.
  virtual std::string debug_fmt() const = 0;
  virtual uint64_t len() const = 0;
  virtual std::optional<OhlcvBar> get(uint64_t index) const = 0;
  // get() and len() under one lock, the per-bar read of the indicator runtime:
  // copies the bar into `out` and returns true, or returns false when there is none.
  virtual bool get_with_len(uint64_t index, OhlcvBar& out, uint64_t& len) const = 0;
  virtual std::optional<OhlcvBar> at(int32_t index) const = 0;
  virtual std::vector<OhlcvBar> slice(uint64_t start, uint64_t end) const = 0;
  virtual std::vector<OhlcvBar> bars() const = 0;
  virtual std::unique_ptr<OhlcvReader> clone_box() const = 0;
  virtual const ArcOhlcv* as_arc() const = 0;
  virtual OhlcvColumns columns() const = 0;
  virtual std::vector<std::string> sanity_check() const = 0;
  virtual std::optional<uint64_t> find_open_time_eq(const UtcDateTime& t) const = 0;
  virtual std::optional<uint64_t> find_open_time_geq(const UtcDateTime& t) const = 0;
};

class ArcOhlcvReader final : public OhlcvReader {
 public:
  explicit ArcOhlcvReader(ArcOhlcv arc) : arc_(std::move(arc)) {}
  std::string debug_fmt() const override;
  uint64_t len() const override;
  std::optional<OhlcvBar> get(uint64_t index) const override;
  bool get_with_len(uint64_t index, OhlcvBar& out, uint64_t& len) const override;
  std::optional<OhlcvBar> at(int32_t index) const override;
  std::vector<OhlcvBar> slice(uint64_t start, uint64_t end) const override;
  std::vector<OhlcvBar> bars() const override;
  std::unique_ptr<OhlcvReader> clone_box() const override;
  const ArcOhlcv* as_arc() const override { return &arc_; }
  OhlcvColumns columns() const override;
  std::vector<std::string> sanity_check() const override;
  std::optional<uint64_t> find_open_time_eq(const UtcDateTime& t) const override;
  std::optional<uint64_t> find_open_time_geq(const UtcDateTime& t) const override;

 private:
  ArcOhlcv arc_;
};

std::unique_ptr<OhlcvReader> into_box(ArcOhlcv arc);

// Copies of bars [start, end); fails with the store's slice messages.
std::vector<OhlcvBar> slice_bars(const std::vector<OhlcvBar>& bars, uint64_t start, uint64_t end);
OhlcvColumns columns_of(const std::vector<OhlcvBar>& bars);
// The bar-series check: empty when the series passes.
std::vector<std::string> sanity_check_bars(const std::vector<OhlcvBar>& bars);

}  // namespace kv
