"""A long random walk of bars as a DataFrame, for comparing indicators with formulas written in pandas."""
import numpy as np
import pandas as pd

from indicator_refs import ctx_over


def walk_frame(seed, bars):
    """Open, high, low, close and volume columns of `bars` bars drawn from a generator seeded with `seed`."""
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, bars))
    open_ = close - rng.normal(0.0, 0.5, bars)
    high = np.maximum(open_, close) + rng.exponential(0.5, bars)
    low = np.minimum(open_, close) - rng.exponential(0.5, bars)
    volume = rng.uniform(100.0, 1000.0, bars)
    return pd.DataFrame({"open": open_, "high": high, "low": low, "close": close, "volume": volume})


def collect_over(cls, frame, *args, **scalars):
    """The list one collect of `cls` gives over the frame's bars."""
    rows = zip(frame["open"], frame["high"], frame["low"], frame["close"], frame["volume"])
    return cls(ctx_over(list(rows))).collect(*args, **scalars)
