"""Backtest speed.

- `signal_list` over 1,000,000 bars, one signal per bar, flipping the position
  every 10 bars: ns per bar (target under 100), and the same driven bar by bar
  from a Python loop;
- a moving-average crossover over 100,000 bars in our Backtest (indicator
  `next` per bar, signals from Python) and in backtesting.py, as a ratio.
"""
import numpy as np

import _lib
import kelvane_core as kc
from timing import best_of

N_DRIVER = 1_000_000
N_STRATEGY = 100_000


def make_bars(n, seed=11):
    rng = np.random.default_rng(seed)
    close = 100 + np.cumsum(rng.normal(0, 1, n))
    close = np.maximum(close, 1.0)
    return close, [kc.OhlcvBar(None, None, c, c + 0.5, c - 0.5, c, 1000.0) for c in close.tolist()]


def main():
    close, bars = make_bars(N_DRIVER)
    ohlcv = kc.Ohlcv.from_bars(bars)
    long_, short = kc.Signal.Equity_pct(1.0), kc.Signal.Equity_pct(-1.0)
    signals = [long_ if (i // 10) % 2 == 0 else short for i in range(N_DRIVER)]

    def driver():
        kc.Backtest(kc.Ctx(ohlcv, kc.Sym.BTC_USD())).signal_list(signals)

    def python_loop():
        bt = kc.Backtest(kc.Ctx(ohlcv, kc.Sym.BTC_USD()))
        sig = bt.signal
        close_bar = bt.on_bar_close
        for i in bt:
            sig(signals[i])
            close_bar()

    t_driver = best_of(driver) / N_DRIVER
    t_loop = best_of(python_loop, 1) / N_DRIVER
    print(f"signal_list 1M bars: {t_driver:.1f} ns/bar (target < 100); Python loop {t_loop:.1f} ns/bar")

    close_s = close[:N_STRATEGY]
    small = kc.Ohlcv.from_bars(bars[:N_STRATEGY])
    closes = close_s.tolist()

    def kelvane_crossover():
        ctx = kc.Ctx(small, kc.Sym.BTC_USD())
        bt = kc.Backtest(ctx)
        fast, slow = _lib.Incr_fn_sma_a116cc(ctx), _lib.Incr_fn_sma_a116cc(ctx)
        cross_up, cross_down = _lib.Incr_fn_crossover_6b13f4(ctx), _lib.Incr_fn_crossunder_2512e6(ctx)
        for i in bt:
            c = closes[i]
            f, s = fast.next(c, 10), slow.next(c, 30)
            if cross_up.next(f, s):
                bt.signal(long_)
            elif cross_down.next(f, s):
                bt.signal(short)
        return bt

    t_ours = best_of(kelvane_crossover, 1)
    try:
        import pandas as pd
        from backtesting import Backtest, Strategy
        from backtesting.lib import crossover

        df = pd.DataFrame({"Open": close_s, "High": close_s + 0.5, "Low": close_s - 0.5, "Close": close_s,
                           "Volume": np.full(N_STRATEGY, 1000.0)},
                          index=pd.date_range("2000-01-01", periods=N_STRATEGY, freq="1min"))

        def sma(values, n):
            return pd.Series(values).rolling(n).mean()

        class SmaCross(Strategy):
            def init(self):
                self.fast = self.I(sma, self.data.Close, 10)
                self.slow = self.I(sma, self.data.Close, 30)

            def next(self):
                if crossover(self.fast, self.slow):
                    self.position.close()
                    self.buy()
                elif crossover(self.slow, self.fast):
                    self.position.close()
                    self.sell()

        import warnings
        warnings.filterwarnings("ignore")
        t_theirs = best_of(lambda: Backtest(df, SmaCross, cash=1e9, finalize_trades=True).run(), 1)
    except ImportError:
        t_theirs = float("nan")
    print(f"SMA crossover 100k bars: kelvane {t_ours / 1e6:.0f} ms, backtesting.py {t_theirs / 1e6:.0f} ms, "
          f"ratio {t_ours / t_theirs:.3f}")


if __name__ == "__main__":
    main()
