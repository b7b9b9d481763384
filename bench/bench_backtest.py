"""Backtest speed.

- `signal_list` over 1,000,000 bars, one signal per bar, flipping the position
  every 10 bars by Equity_pct targets (target under 100 ns per bar), or
  building it by ten Size buys and taking it apart by ten Size sells: ns per bar, and its
  median ratio to the same backtest driven bar by bar from a Python loop, in
  interleaved rounds;
- a moving-average crossover over 100,000 bars in our Backtest (indicator
  `next` per bar, signals from Python) and in backtesting.py, as the median
  ratio of interleaved runs. Both make the same trades: the counts are checked.
"""
import statistics
import time

import numpy as np

import _lib
import kelvane_core as kc
from timing import interleaved, median_ns, median_ratio
from workloads import backtesting_py_sma_cross

N_DRIVER = 1_000_000
N_STRATEGY = 100_000
FAST, SLOW = 10, 30
ROUNDS = 3
# Ample for a full position at any price of the walk: equity never reaches 0, where
# Equity_pct signals would stop making orders and the loops would do less work.
CAPITAL = 1e9


def make_bars(n, seed=11):
    # A walk from 10,000 that stays far above 0 (and above the instrument's tick of 1).
    rng = np.random.default_rng(seed)
    close = 10_000 + np.cumsum(rng.normal(0, 1, n))
    return close, [kc.OhlcvBar(None, None, c, c + 0.5, c - 0.5, c, 1000.0) for c in close.tolist()]


def trade_count(bt):
    return len(bt.closed_trades) + len(bt.open_trades)


def driver_workloads():
    """(label, signals, trades it must make, ns/bar target): the position flips every 10 bars by Equity_pct
    targets, or is built by ten Size buys and taken apart by ten Size sells, each closing one trade whole
    (ten times the trades, each revalued on every bar it is open, so it has no target of its own)."""
    long_, short = kc.Signal.Equity_pct(1.0), kc.Signal.Equity_pct(-1.0)
    buy, sell = kc.Signal.Size(0.5), kc.Signal.Size(-0.5)
    ten_up = [(i // 10) % 2 == 0 for i in range(N_DRIVER)]
    return [("Equity_pct flips", [long_ if up else short for up in ten_up], N_DRIVER // 10, 100),
            ("Size buys and sells", [buy if up else sell for up in ten_up], N_DRIVER // 2, None)]


def bench_drivers(ohlcv, label, signals, trades, target):
    def driver():
        bt = kc.Backtest(kc.Ctx(ohlcv, kc.Sym.BTC_USD()), initial_capital=CAPITAL)
        bt.signal_list(signals)
        return bt

    def python_loop():
        bt = kc.Backtest(kc.Ctx(ohlcv, kc.Sym.BTC_USD()), initial_capital=CAPITAL)
        sig = bt.signal
        close_bar = bt.on_bar_close
        for i in bt:
            sig(signals[i])
            close_bar()

    made = trade_count(driver())
    if made != trades:
        raise SystemExit(f"signal_list with {label} made {made} trades, not {trades}")
    times = interleaved({"signal_list": driver, "Python loop": python_loop}, ROUNDS)
    print(f"signal_list 1M bars, {label}, {ROUNDS} interleaved rounds: "
          f"{median_ns(times, 'signal_list', N_DRIVER):.1f} ns/bar{f' (target < {target})' if target else ''}; "
          f"Python loop {median_ns(times, 'Python loop', N_DRIVER):.1f} ns/bar, "
          f"ratio {median_ratio(times, 'signal_list', 'Python loop'):.3f}")


def kelvane_crossover(ohlcv, closes):
    long_, short = kc.Signal.Equity_pct(1.0), kc.Signal.Equity_pct(-1.0)
    ctx = kc.Ctx(ohlcv, kc.Sym.BTC_USD())
    bt = kc.Backtest(ctx, initial_capital=CAPITAL)
    fast, slow = _lib.Incr_fn_sma_a116cc(ctx), _lib.Incr_fn_sma_a116cc(ctx)
    cross_up, cross_down = _lib.Incr_fn_crossover_6b13f4(ctx), _lib.Incr_fn_crossunder_2512e6(ctx)
    for i in bt:
        c = closes[i]
        f, s = fast.next(c, FAST), slow.next(c, SLOW)
        # Both crossings see every bar, as backtesting.py's crossover sees every value.
        up, down = cross_up.next(f, s), cross_down.next(f, s)
        if up:
            bt.signal(long_)
        elif down:
            bt.signal(short)
    return bt


def backtesting_py_crossover(close):
    """The same strategy in backtesting.py, or None when it is not installed."""
    return backtesting_py_sma_cross(close, FAST, SLOW, CAPITAL)


def timed(fn):
    t0 = time.perf_counter_ns()
    result = fn()
    return time.perf_counter_ns() - t0, result


def bench_crossover(close, bars):
    close_s = close[:N_STRATEGY]
    small = kc.Ohlcv.from_bars(bars[:N_STRATEGY])
    closes = close_s.tolist()
    theirs = backtesting_py_crossover(close_s)
    if theirs is None:
        t_ours, bt = timed(lambda: kelvane_crossover(small, closes))
        print(f"SMA crossover 100k bars: kelvane {t_ours / 1e6:.0f} ms, {trade_count(bt)} trades "
              f"(backtesting.py not installed)")
        return
    ours_ms, theirs_ms, ratios = [], [], []
    for _ in range(ROUNDS):
        t_ours, bt = timed(lambda: kelvane_crossover(small, closes))
        t_theirs, stats = timed(theirs)
        if trade_count(bt) != stats["# Trades"]:
            raise SystemExit(f"the crossover strategies differ: kelvane {trade_count(bt)} trades, "
                             f"backtesting.py {stats['# Trades']}")
        ours_ms.append(t_ours / 1e6)
        theirs_ms.append(t_theirs / 1e6)
        ratios.append(t_ours / t_theirs)
    print(f"SMA crossover 100k bars, {trade_count(bt)} trades in both: kelvane {statistics.median(ours_ms):.0f} ms, "
          f"backtesting.py {statistics.median(theirs_ms):.0f} ms, median ratio {statistics.median(ratios):.3f}")


def main():
    close, bars = make_bars(N_DRIVER)
    ohlcv = kc.Ohlcv.from_bars(bars)
    for workload in driver_workloads():
        bench_drivers(ohlcv, *workload)
    bench_crossover(close, bars)


if __name__ == "__main__":
    main()
