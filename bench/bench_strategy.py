"""A strategy loop from Python in ns per bar: `for _ in backtest:` with four
indicator `next` calls (fast and slow sma, their crossover and crossunder) and
one signal per bar, going long at each crossover and short at each
crossunder; beside backtesting.py running the same strategy, checked to make
the same trades (the same entry bars). Interleaved rounds, medians."""
import numpy as np

import _lib
import kelvane_core as kc
from timing import interleaved, median_ns, median_ratio
from workloads import backtesting_py_sma_cross

N = 100_000
ROUNDS = 5
FAST, SLOW = 10, 30


def make_prices(n, seed=11):
    rng = np.random.default_rng(seed)
    return 100 * np.exp(np.cumsum(rng.normal(0, 0.002, n)))


def main():
    close = make_prices(N)
    closes = close.tolist()
    ohlcv = kc.Ohlcv.from_bars([kc.OhlcvBar(None, None, c, c + 0.5, c - 0.5, c, 1000.0) for c in closes])
    long_, short, hold = kc.Signal.Equity_pct(1.0), kc.Signal.Equity_pct(-1.0), kc.Signal.Hold()
    sma, crossover, crossunder = _lib.Incr_fn_sma_a116cc, _lib.Incr_fn_crossover_6b13f4, _lib.Incr_fn_crossunder_2512e6

    def kelvane():
        ctx = kc.Ctx(ohlcv, kc.Sym.BTC_USD())
        bt = kc.Backtest(ctx, initial_capital=1e9)
        fast, slow, up, down = sma(ctx).next, sma(ctx).next, crossover(ctx).next, crossunder(ctx).next
        signal = bt.signal
        for i in bt:
            c = closes[i]
            f, s = fast(c, FAST), slow(c, SLOW)
            entered, left = up(f, s), down(f, s)
            signal(long_ if entered else short if left else hold)
        return bt

    fns = {"kelvane": kelvane}
    backtesting_py = backtesting_py_sma_cross(close, FAST, SLOW, 1e12)
    theirs = None
    if backtesting_py is not None:
        ours = kelvane()
        entries = [t.entry.fill_bar_index for t in ours.closed_trades + ours.open_trades]
        theirs = backtesting_py()["_trades"]["EntryBar"].tolist()
        assert entries == theirs, (len(entries), len(theirs), entries[:5], theirs[:5])
        fns["backtesting.py"] = backtesting_py
    times = interleaved(fns, ROUNDS)
    line = (f"strategy loop over {N:,} bars (4 next calls and a signal per bar), {ROUNDS} interleaved rounds: "
            f"kelvane {median_ns(times, 'kelvane', N):.0f} ns/bar")
    if theirs is not None:
        line += (f", backtesting.py {median_ns(times, 'backtesting.py', N):.0f} ns/bar with the same "
                 f"{len(theirs)} trades, ratio {median_ratio(times, 'kelvane', 'backtesting.py'):.3f}")
    print(line)


if __name__ == "__main__":
    main()
