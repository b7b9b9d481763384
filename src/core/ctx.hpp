#pragma once
// The bar cursor record, shared by handle between Ctx objects, indicators and
// backtests, with the one advance rule every advancing caller applies.
#include <cstdint>
#include <memory>
#include <optional>

#include "core/ohlcv.hpp"
#include "core/sym.hpp"

namespace kv {

// Many shared borrows or one exclusive borrow; a conflict is an error, never a wait.
class BorrowFlag {
 public:
  void take_shared();
  void release_shared() noexcept { --state_; }
  void take_exclusive();
  void release_exclusive() noexcept { state_ = 0; }
  bool is_free() const noexcept { return state_ == 0; }

 private:
  int32_t state_ = 0;  // -1 exclusive, n > 0 shared
};

class SharedBorrowGuard {
 public:
  explicit SharedBorrowGuard(BorrowFlag& f) : f_(f) { f_.take_shared(); }
  ~SharedBorrowGuard() { f_.release_shared(); }
  SharedBorrowGuard(const SharedBorrowGuard&) = delete;
  SharedBorrowGuard& operator=(const SharedBorrowGuard&) = delete;

 private:
  BorrowFlag& f_;
};

class ExclusiveBorrowGuard {
 public:
  explicit ExclusiveBorrowGuard(BorrowFlag& f) : f_(f) { f_.take_exclusive(); }
  ~ExclusiveBorrowGuard() { f_.release_exclusive(); }
  ExclusiveBorrowGuard(const ExclusiveBorrowGuard&) = delete;
  ExclusiveBorrowGuard& operator=(const ExclusiveBorrowGuard&) = delete;

 private:
  BorrowFlag& f_;
};

struct CtxSkip {
  enum class Kind : uint8_t { End, Bars, BarIndex, OpenTimeEq, OpenTimeGeq };
  Kind kind = Kind::End;
  uint64_t n = 0;      // Bars, BarIndex
  UtcDateTime time{};  // OpenTimeEq, OpenTimeGeq
};

struct CtxRecord {
  Sym sym;
  std::unique_ptr<OhlcvReader> ohlcv;
  uint64_t bar_index = 0;
  bool is_initialized = false;
  BorrowFlag borrow;
};

// Handle on one cursor record; holders are bound to the thread that made it.
using SharedCtx = std::shared_ptr<CtxRecord>;

struct NewCtx {
  SharedCtx ctx;
  ArcOhlcv ohlcv;
};

namespace ctx {

NewCtx make(std::optional<ArcOhlcv> ohlcv, std::optional<Sym> sym);
// The advance rule: the new index, or none when no bar is left (nothing changes then).
std::optional<uint64_t> next(CtxRecord& c);
// The bar under the cursor with its index and the store's bar count, read
// under one borrow and one store lock; fails when there is no bar.
struct CurrentBar {
  OhlcvBar bar;
  uint64_t index;
  uint64_t count;
};
CurrentBar current(CtxRecord& c);
// The bar under the cursor; fails when there is none.
inline OhlcvBar bar(CtxRecord& c) { return current(c).bar; }
void reset(CtxRecord& c);
uint64_t skip_target(CtxRecord& c, const CtxSkip& skip);
// A saturating forward skip, for callers that must not wrap.
uint64_t skip_bars_target(uint64_t bar_index, uint64_t n, uint64_t last);
uint64_t len(CtxRecord& c);
// An independent cursor over the same store, at the same position.
NewCtx copy(CtxRecord& c);

}  // namespace ctx

}  // namespace kv
