#include "core/ctx.hpp"

#include "core/error.hpp"

namespace kv {

namespace ctx {

namespace {
void set_reader(CtxRecord& c, std::unique_ptr<OhlcvReader> reader) {
  c.ohlcv = std::move(reader);
  const ArcOhlcv* arc = c.ohlcv->as_arc();
  c.store = arc ? arc->get() : nullptr;
}
}  // namespace

NewCtx make(std::optional<ArcOhlcv> ohlcv, std::optional<Sym> sym) {
  ArcOhlcv arc = ohlcv ? std::move(*ohlcv) : new_store();
  auto rec = std::make_shared<CtxRecord>();
  rec->sym = sym ? std::move(*sym) : Sym{};
  set_reader(*rec, into_box(arc));
  return {std::move(rec), std::move(arc)};
}

std::optional<uint64_t> next(CtxRecord& c) {
  ExclusiveBorrowGuard g(c.borrow);
  const uint64_t candidate = c.is_initialized ? c.bar_index + 1 : 0;
  if (candidate < c.ohlcv->len()) {
    c.bar_index = candidate;
    c.is_initialized = true;
    return candidate;
  }
  return std::nullopt;
}

void fail_no_bar(uint64_t index) { fail(ErrKind::Index, "No bar at index " + std::to_string(index)); }

CurrentBar current(CtxRecord& c) {
  return with_current(c, [](const OhlcvBar& bar, uint64_t index, uint64_t count) {
    return CurrentBar{bar, index, count};
  });
}

void reset(CtxRecord& c) {
  ExclusiveBorrowGuard g(c.borrow);
  c.bar_index = 0;
  c.is_initialized = false;
}

uint64_t skip_bars_target(uint64_t bar_index, uint64_t n, uint64_t last) {
  const uint64_t target = n > UINT64_MAX - bar_index ? UINT64_MAX : bar_index + n;
  return target < last ? target : last;
}

// A cursor that has not started has a bar_index all the same (0, or an
// earlier skip's target), and a skip counts from it as from a current bar. The
// skip sets bar_index only, so the cursor stays not started: `bar` reads the
// target, while the next advance still starts at bar 0.
uint64_t skip_target(CtxRecord& c, const CtxSkip& skip) {
  ExclusiveBorrowGuard g(c.borrow);
  const uint64_t last = c.ohlcv->len() - 1;  // wraps to the largest value on an empty store
  uint64_t target = last;
  switch (skip.kind) {
    case CtxSkip::Kind::End: target = last; break;
    // Saturate: a huge count must not wrap around to a backward move.
    case CtxSkip::Kind::Bars: return skip_bars_target(c.bar_index, skip.n, last);
    case CtxSkip::Kind::BarIndex: target = skip.n; break;
    case CtxSkip::Kind::OpenTimeEq: target = c.ohlcv->find_open_time_eq(skip.time).value_or(last); break;
    case CtxSkip::Kind::OpenTimeGeq: target = c.ohlcv->find_open_time_geq(skip.time).value_or(last); break;
  }
  return target < last ? target : last;
}

uint64_t len(CtxRecord& c) {
  SharedBorrowGuard g(c.borrow);
  return c.ohlcv->len();
}

NewCtx copy(CtxRecord& c) {
  SharedBorrowGuard g(c.borrow);
  auto rec = std::make_shared<CtxRecord>();
  rec->sym = c.sym;
  set_reader(*rec, c.ohlcv->clone_box());
  rec->bar_index = c.bar_index;
  rec->is_initialized = c.is_initialized;
  ArcOhlcv arc = *rec->ohlcv->as_arc();
  return {std::move(rec), std::move(arc)};
}

}  // namespace ctx
}  // namespace kv
