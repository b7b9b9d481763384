"""Resampling 1,000,000 one-minute bars to hours, against pandas resample('1h').agg(...)."""
from datetime import datetime, timedelta, timezone

import numpy as np
import pandas as pd

import kelvane_core as kc
from timing import best_of

N = 1_000_000


def main():
    rng = np.random.default_rng(3)
    close = 100 + np.cumsum(rng.normal(0, 0.1, N))
    index = pd.date_range("2024-01-01", periods=N, freq="1min", tz="UTC")
    df = pd.DataFrame({"open": close, "high": close + 0.05, "low": close - 0.05, "close": close,
                       "volume": np.full(N, 10.0)}, index=index)
    t0 = datetime(2024, 1, 1, tzinfo=timezone.utc)
    minute = timedelta(minutes=1)
    bars = [kc.OhlcvBar(t0 + i * minute, t0 + (i + 1) * minute, c, c + 0.05, c - 0.05, c, 10.0)
            for i, c in enumerate(close.tolist())]
    ohlcv = kc.Ohlcv.from_bars(bars)
    hours = kc.Timeframe.Hours(1)
    agg = {"open": "first", "high": "max", "low": "min", "close": "last", "volume": "sum"}

    t_ours = best_of(lambda: ohlcv.resample(hours, True))
    t_pandas = best_of(lambda: df.resample("1h").agg(agg))
    print(f"resample 1M minute bars to hours: kelvane {t_ours / 1e6:.1f} ms, pandas {t_pandas / 1e6:.1f} ms, "
          f"ratio {t_ours / t_pandas:.2f} (target < 1)")


if __name__ == "__main__":
    main()
