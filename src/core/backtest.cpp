#include "core/backtest.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.hpp"

namespace kv {

namespace {
constexpr double kEquityPctTolerance = 0.00001;

bool equity_pct_unchanged(double p, double last) {
  if (std::isnan(p) || std::isnan(last)) return std::isnan(p) && std::isnan(last);
  return std::abs(p - last) < kEquityPctTolerance;
}
}  // namespace

Backtest::Backtest(SharedCtx ctx, double initial_capital, bool process_orders_on_close, bool debug)
    : initial_capital_(initial_capital),
      on_close_(process_orders_on_close),
      debug_(debug),
      ctx_(std::move(ctx)),
      min_tick_(ctx_->sym.min_tick),
      book_(ctx_->sym.min_qty, ctx_->sym.price_scale, debug),
      last_pass_equity_(initial_capital) {}

uint64_t Backtest::len() const { return ctx::len(*ctx_); }

bool Backtest::advance() { return ctx::next(*ctx_).has_value(); }

namespace {
// An infinite price, given or reached in the rounding, is no price: like a
// missing one, it fills no order and values the open trades at NaN.
double usable_price(double value, double min_tick) {
  const double price = round_to_min_tick(value, min_tick);
  return std::isfinite(price) ? price : kNaN;
}
}  // namespace

void Backtest::update_prices(const OhlcvBar& bar) {
  price_ = usable_price(bar.close, min_tick_);
  book_.set_fill_price(usable_price(on_close_ ? bar.close : bar.open, min_tick_));
}

FillSetup Backtest::fill_setup() const { return FillSetup{ctx_->bar_index, on_close_, price_}; }

void Backtest::run_fills() {
  if (auto err = process_orders(book_, ledger_, fill_setup())) fail_runtime(err->text());
  const double closed_equity = initial_capital_ + ledger_.net_profit;
  const double equity = closed_equity + ledger_.open_profit;
  // A pass without a price values the open trades at NaN; sizing goes on from
  // the last equity that had one.
  if (std::isfinite(equity)) last_pass_equity_ = equity;
  if (!equity_.empty()) equity_.back() = equity;
  if (!net_equity_.empty()) net_equity_.back() = closed_equity;
}

// The bar is read before anything changes: a step that finds no bar leaves the equity lists as they were.
void Backtest::on_bar_open() { open_step(ctx::bar(*ctx_)); }
void Backtest::on_bar_close() { close_step(ctx::bar(*ctx_)); }

void Backtest::open_step(const OhlcvBar& bar) {
  equity_.push_back(kNaN);
  net_equity_.push_back(kNaN);
  update_prices(bar);
  if (!on_close_) run_fills();
}

void Backtest::close_step(const OhlcvBar& bar) {
  update_prices(bar);
  if (on_close_) run_fills();
}

bool Backtest::driver_step(SignalSlot s) {
  if (!advance()) return false;
  const OhlcvBar bar = ctx::bar(*ctx_);
  open_step(bar);
  signal(s);
  close_step(bar);
  return true;
}

double Backtest::sizing_equity() const {
  // While orders fill at the close, the bar's equity entry is still its
  // placeholder when its signals arrive: size by the last completed pass that
  // had a price.
  if (on_close_) return last_pass_equity_;
  return equity_.empty() ? initial_capital_ : equity_.back();
}

std::optional<double> Backtest::equity_pct_target(double p) {
  const double equity = sizing_equity();
  // No usable equity or price to size from: like an unchanged value, the
  // signal orders nothing and leaves the last value, so that the same signal
  // on a bar with a usable price still orders.
  if (!(equity > 0.0) || !(price_ > 0.0)) return std::nullopt;
  if (equity_pct_unchanged(p, last_equity_pct_)) return std::nullopt;
  last_equity_pct_ = p;
  return signum(p) * ((std::abs(p) * equity) / price_);
}

void Backtest::signal(SignalSlot s) {
  switch (s.kind) {
    case SignalKind::Size: book_.add(s.value, std::nullopt); break;
    case SignalKind::EquityPct:
      if (auto target = equity_pct_target(s.value)) book_.add_target(*target, std::to_string(ctx_->bar_index));
      break;
    case SignalKind::CloseAll: book_.add_close_all(); break;
    case SignalKind::Hold:
    case SignalKind::None: break;
  }
}

std::optional<uint64_t> Backtest::next() {
  auto index = ctx::next(*ctx_);
  if (index) on_bar_open();
  return index;
}

void Backtest::signal_list(std::span<const SignalSlot> signals) {
  for (const SignalSlot& s : signals)
    if (!driver_step(s)) return;
}

void Backtest::signal_dict(std::vector<std::pair<uint64_t, SignalSlot>> signals) {
  // The cursor moves by one bar per step and nothing else moves it during the
  // call, so the keys are met in ascending order.
  std::sort(signals.begin(), signals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto key = signals.begin();
  for (;;) {
    // The bar the next advance lands on; the advance itself decides whether there is one.
    const uint64_t index = ctx_->is_initialized ? ctx_->bar_index + 1 : 0;
    while (key != signals.end() && key->first < index) ++key;
    const bool keyed = key != signals.end() && key->first == index;
    if (!driver_step(keyed ? key->second : SignalSlot{})) return;
  }
}

void Backtest::skip(const CtxSkip& target_skip) {
  const uint64_t target = ctx::skip_target(*ctx_, target_skip);
  // A cursor that has not started reaches bar 0 with its first advance, so it
  // takes one step more than a started cursor to land on the target.
  while (!(ctx_->is_initialized && ctx_->bar_index >= target))
    if (!driver_step(SignalSlot{})) return;
}

}  // namespace kv
