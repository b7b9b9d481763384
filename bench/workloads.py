"""Inputs and yardstick strategies that several benchmarks share."""
import inspect
import warnings

import numpy as np


def indicator_bars(n, seed=5):
    """A seeded random walk as open, high, low, close and volume arrays, and the
    bar series built from them."""
    import kelvane_core as kc

    rng = np.random.default_rng(seed)
    c = 100 + np.cumsum(rng.normal(0, 1, n))
    h, l, o = c + 1.0, c - 1.0, c + rng.normal(0, 0.3, n)
    v = rng.uniform(100, 1000, n)
    bars = [kc.OhlcvBar(None, None, *row) for row in zip(o.tolist(), h.tolist(), l.tolist(), c.tolist(), v.tolist())]
    return (o, h, l, c, v), kc.Ohlcv.from_bars(bars)


def collect_inputs(cls, series, conditions, second_series=None):
    """Keyword arguments of cls.collect for its per-bar inputs and its plain
    float: conditions for a condition, 3.0 for a factor, `second_series` (or
    `series`) for a second source, `series` for the rest."""
    kwargs = {}
    for p in inspect.signature(cls.collect).parameters.values():
        if p.default is not Ellipsis:
            continue
        if p.name.endswith("condition"):
            kwargs[p.name] = conditions
        elif p.name.endswith("source2") and second_series is not None:
            kwargs[p.name] = second_series
        elif p.name.endswith("factor"):
            kwargs[p.name] = 3.0
        else:
            kwargs[p.name] = series
    return kwargs


def backtesting_py_sma_cross(close, fast, slow, cash):
    """backtesting.py running the moving-average crossover that the kelvane
    benchmarks run (long at each crossover, short at each crossunder), as a
    function returning its stats; None when backtesting.py is not installed."""
    try:
        import pandas as pd
        from backtesting import Backtest, Strategy
        from backtesting.lib import crossover
    except ImportError:
        return None

    frame = pd.DataFrame({"Open": close, "High": close + 0.5, "Low": close - 0.5, "Close": close,
                          "Volume": np.full(len(close), 1000.0)},
                         index=pd.date_range("2000-01-01", periods=len(close), freq="1min"))

    def rolling_mean(values, n):
        return pd.Series(values).rolling(n).mean()

    class SmaCross(Strategy):
        def init(self):
            self.fast = self.I(rolling_mean, self.data.Close, fast)
            self.slow = self.I(rolling_mean, self.data.Close, slow)

        def next(self):
            if crossover(self.fast, self.slow):
                self.position.close()
                self.buy()
            elif crossover(self.slow, self.fast):
                self.position.close()
                self.sell()

    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return Backtest(frame, SmaCross, cash=cash, finalize_trades=True).run()

    return run
