"""Indicators over a long random walk against the same formulas written with pandas."""
import numpy as np
import pandas as pd
import pytest

import _lib
from random_walk import collect_over, walk_frame

BARS = 3000
N = 14
RTOL = 1e-9


@pytest.fixture(scope="module")
def walk():
    return walk_frame(20240601, BARS)


def collect(cls, frame, *args, **scalars):
    return pd.Series(collect_over(cls, frame, *args, **scalars), dtype=float)


def seeded_ewm(values, n, alpha):
    """Exponential smoothing whose first value, at the n-th input, is the mean of the first n inputs."""
    out = pd.Series(np.nan, index=values.index)
    seeded = values.copy()
    first = values.first_valid_index()
    start = values.index.get_loc(first) + n - 1
    seeded.iloc[start] = values.iloc[start - n + 1 : start + 1].mean()
    out.iloc[start:] = seeded.iloc[start:].ewm(alpha=alpha, adjust=False).mean()
    return out


def true_range(frame):
    prev_close = frame["close"].shift(1)
    ranges = pd.concat(
        [frame["high"] - frame["low"], (frame["high"] - prev_close).abs(), (frame["low"] - prev_close).abs()], axis=1
    )
    tr = ranges.max(axis=1)
    tr.iloc[0] = frame["high"].iloc[0] - frame["low"].iloc[0]
    return tr


def wma(values, n):
    weights = np.arange(1, n + 1, dtype=float)
    return values.rolling(n).apply(lambda w: np.dot(w, weights) / weights.sum(), raw=True)


def rsi(close, n):
    delta = close.diff()
    up = seeded_ewm(delta.clip(lower=0.0), n, 1.0 / n)
    down = seeded_ewm((-delta).clip(lower=0.0), n, 1.0 / n)
    return 100.0 - 100.0 / (1.0 + up / down)


CASES = {
    "sma": (_lib.Incr_fn_sma_a116cc, lambda f: f["close"].rolling(N).mean(), N),
    "ema": (_lib.Incr_fn_ema_67936f, lambda f: seeded_ewm(f["close"], N, 2.0 / (N + 1)), N),
    "wma": (_lib.Incr_fn_wma_1f72e3, lambda f: wma(f["close"], N), N),
    "rsi": (_lib.Incr_fn_rsi_04f4cd, lambda f: rsi(f["close"], N), N + 1),
    "stdev": (_lib.Incr_fn_stdev_453d70, lambda f: f["close"].rolling(N).std(ddof=0), N),
    "change": (_lib.Incr_fn_change_0e0bb9, lambda f: f["close"].diff(), 2),
    "roc": (_lib.Incr_fn_roc_76cd15, lambda f: 100.0 * (f["close"] - f["close"].shift(N)) / f["close"].shift(N), N + 1),
    "highest": (_lib.Incr_fn_highest_598164, lambda f: f["close"].rolling(N).max(), N),
    "lowest": (_lib.Incr_fn_lowest_0d3a0e, lambda f: f["close"].rolling(N).min(), N),
}


@pytest.mark.parametrize("name", list(CASES))
def test_source_indicators_agree_with_pandas(walk, name):
    cls, formula, warm = CASES[name]
    scalars = {"_5029_length": N} if name == "stdev" else {}
    got = collect(cls, walk, list(walk["close"]), **scalars)
    expected = formula(walk)
    assert got.iloc[: warm - 1].isna().all()
    np.testing.assert_allclose(got.iloc[warm - 1 :], expected.iloc[warm - 1 :], rtol=RTOL, atol=0.0)


def test_tr_agrees_with_pandas(walk):
    np.testing.assert_allclose(collect(_lib.Incr_fn_tr_73a268, walk), true_range(walk), rtol=RTOL, atol=0.0)


def test_atr_agrees_with_pandas(walk):
    got = collect(_lib.Incr_fn_atr_1bb532, walk)
    expected = seeded_ewm(true_range(walk), N, 1.0 / N)
    assert got.iloc[: N - 1].isna().all()
    np.testing.assert_allclose(got.iloc[N - 1 :], expected.iloc[N - 1 :], rtol=RTOL, atol=0.0)
