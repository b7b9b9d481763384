"""`collect` ns per bar for every indicator of `_lib` over 1,000,000 bars,
beside TA-Lib's function for the same indicator where it has one, with
pandas' rolling mean as the yardstick, all measured in one run. The memory
each indicator keeps per bar is bench_memory.py's, measured in fresh
processes."""
import numpy as np
import pandas as pd

import _lib
import kelvane_core as kc
from timing import best_of
from workloads import collect_inputs, indicator_bars

N = 1_000_000


def per_bar(fn, repeat=3):
    return best_of(fn, repeat) / N


def talib_calls(talib, o, h, l, c, v):
    return {
        "sma": lambda: talib.SMA(c, 14), "ema": lambda: talib.EMA(c, 14), "wma": lambda: talib.WMA(c, 14),
        "roc": lambda: talib.ROC(c, 9), "change": lambda: talib.MOM(c, 1),
        "highest": lambda: talib.MAX(c, 14), "lowest": lambda: talib.MIN(c, 14),
        "highestbars": lambda: talib.MAXINDEX(c, 14), "lowestbars": lambda: talib.MININDEX(c, 14),
        "tr": lambda: talib.TRANGE(h, l, c), "atr": lambda: talib.ATR(h, l, c, 14),
        "stdev": lambda: talib.STDDEV(c, 20), "rsi": lambda: talib.RSI(c, 14),
        "macd": lambda: talib.MACD(c, 12, 26, 9), "price_oscillator": lambda: talib.APO(c, 10, 21),
        "cci": lambda: talib.CCI(h, l, c, 20), "aroon": lambda: talib.AROON(h, l, 14),
        "bollinger_bands": lambda: talib.BBANDS(c, 20, 2.0, 2.0), "williams_pct_r": lambda: talib.WILLR(h, l, c, 14),
        "accdist": lambda: talib.AD(h, l, c, v), "balance_of_power": lambda: talib.BOP(o, h, l, c),
        "ultimate_oscillator": lambda: talib.ULTOSC(h, l, c, 7, 14, 28),
        "donchian_channel": lambda: (talib.MAX(h, 20), talib.MIN(l, 20)),
    }


def main():
    (o, h, l, c, v), ohlcv = indicator_bars(N)
    closes, shifted = c.tolist(), np.roll(c, 3).tolist()
    conditions = (c > np.roll(c, 1)).tolist()
    yardstick = per_bar(lambda: pd.Series(c).rolling(14).mean())
    print(f"yardstick: pandas rolling(14).mean() {yardstick:.1f} ns/bar")
    try:
        import talib
        calls = talib_calls(talib, o, h, l, c, v)
    except ImportError:
        calls = {}
    print(f"{'indicator':32} {'collect ns/bar':>15} {'x pandas':>9} {'TA-Lib ns/bar':>14}")
    for name in _lib.__all__[1:]:
        cls = getattr(_lib, name)
        short = name[len("Incr_fn_"):-7]
        kwargs = collect_inputs(cls, closes, conditions, shifted)

        def run():
            cls(kc.Ctx(ohlcv)).collect(**kwargs)

        ours = per_bar(run, 1)
        theirs = per_bar(calls[short], 3) if short in calls else float("nan")
        print(f"{short:32} {ours:15.1f} {ours / yardstick:9.1f} {theirs:14.1f}", flush=True)


if __name__ == "__main__":
    main()
