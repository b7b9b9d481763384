#pragma once
// The bar cursor record, shared by handle between Ctx objects, indicators and
// backtests, with the one advance rule every advancing caller applies.
#include <cstdint>
#include <memory>
#include <optional>

#include "core/borrow.hpp"
#include "core/ohlcv.hpp"
#include "core/sym.hpp"

namespace kv {

struct CtxSkip {
  enum class Kind : uint8_t { End, Bars, BarIndex, OpenTimeEq, OpenTimeGeq };
  Kind kind = Kind::End;
  uint64_t n = 0;      // Bars, BarIndex
  UtcDateTime time{};  // OpenTimeEq, OpenTimeGeq
};

struct CtxRecord {
  Sym sym;
  std::unique_ptr<OhlcvReader> ohlcv;
  // The plain store behind `ohlcv` when it has one: the per-bar reads below
  // reach its bars directly instead of through the virtual read interface.
  Store* store = nullptr;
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
[[noreturn]] void fail_no_bar(uint64_t index);
// Calls f(bar, index, count) with the bar under the cursor (in place, not a
// copy), its index and the store's bar count, under one shared borrow and one
// store lock; fails, calling nothing, when there is no bar. f must not run
// Python code.
template <class F>
decltype(auto) with_current(CtxRecord& c, F&& f) {
  SharedBorrowGuard g(c.borrow);
  const uint64_t index = c.bar_index;
  if (c.store) {
    ReadLock l(*c.store);
    const std::vector<OhlcvBar>& bars = l.data().bars;
    if (index >= bars.size()) fail_no_bar(index);
    return f(bars[index], index, static_cast<uint64_t>(bars.size()));
  }
  OhlcvBar bar;
  uint64_t count = 0;
  if (!c.ohlcv->get_with_len(index, bar, count)) fail_no_bar(index);
  return f(static_cast<const OhlcvBar&>(bar), index, count);
}
// Applies the advance rule until no bar is left, under one exclusive borrow of
// the record and one store lock: start(remaining) once with the number of bars
// left, then visit(bar, index, count) on each bar advanced to, in place.
// Neither may run Python code, so nothing can change the store or the record
// meanwhile.
template <class Start, class Visit>
void advance_to_end(CtxRecord& c, Start&& start, Visit&& visit) {
  ExclusiveBorrowGuard g(c.borrow);
  uint64_t i = c.is_initialized ? c.bar_index + 1 : 0;
  const auto step = [&](const OhlcvBar& bar, uint64_t count) {
    c.bar_index = i;
    c.is_initialized = true;
    visit(bar, i, count);
  };
  if (c.store) {
    ReadLock l(*c.store);
    const std::vector<OhlcvBar>& bars = l.data().bars;
    const uint64_t count = bars.size();
    start(i < count ? count - i : 0);
    for (; i < count; ++i) step(bars[i], count);
    return;
  }
  uint64_t count = c.ohlcv->len();
  start(i < count ? count - i : 0);
  for (OhlcvBar bar; i < count && c.ohlcv->get_with_len(i, bar, count); ++i) step(bar, count);
}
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
