"""Bands, range position, volume flow and the ultimate oscillator over a long random walk, against the same
formulas written with pandas."""
import numpy as np
import pandas as pd
import pytest

import _lib
from kelvane_core import Ctx, Ohlcv, OhlcvBar

BARS = 3000
RTOL = 1e-9
# CCI and %B subtract the window mean (or the lower band) from the close; near zero that difference keeps
# only the rounding of the running sum (about 1e-12 after thousands of bars), which no relative bound
# covers. Those two get this absolute floor beside the relative bound.
CANCELLING_ATOL = 1e-9


@pytest.fixture(scope="module")
def walk():
    rng = np.random.default_rng(20240602)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, BARS))
    open_ = close - rng.normal(0.0, 0.5, BARS)
    high = np.maximum(open_, close) + rng.exponential(0.5, BARS)
    low = np.minimum(open_, close) - rng.exponential(0.5, BARS)
    volume = rng.uniform(100.0, 1000.0, BARS)
    return pd.DataFrame({"open": open_, "high": high, "low": low, "close": close, "volume": volume})


def collect(cls, frame, *args, **scalars):
    """The collected results as a DataFrame, one column per tuple element."""
    bars = [
        OhlcvBar(open=o, high=h, low=l, close=c, volume=v)
        for o, h, l, c, v in zip(frame["open"], frame["high"], frame["low"], frame["close"], frame["volume"])
    ]
    got = cls(Ctx(Ohlcv.from_bars(bars))).collect(*args, **scalars)
    return pd.DataFrame([v if isinstance(v, tuple) else (v,) for v in got], dtype=float)


def bollinger(close, n=20, mult=2.0):
    basis = close.rolling(n).mean()
    spread = mult * close.rolling(n).std(ddof=0)
    return basis, basis + spread, basis - spread


def cci(close, n=14):
    mean = close.rolling(n).mean()
    mad = close.rolling(n).apply(lambda w: np.abs(w - w.mean()).mean(), raw=True)
    return (close - mean) / (0.015 * mad)


def ultimate(f, lengths=(7, 14, 28)):
    prev_close = f["close"].shift(1)
    true_low = np.minimum(f["low"], prev_close)
    true_high = np.maximum(f["high"], prev_close)
    bp, tr = f["close"] - true_low, true_high - true_low
    fast, medium, slow = (bp.rolling(n).sum() / tr.rolling(n).sum() for n in lengths)
    return 100.0 * ((4.0 * fast + 2.0 * medium) + slow) / 7.0


def close_location(f):
    return ((f["close"] - f["low"]) - (f["high"] - f["close"])) / (f["high"] - f["low"])


CASES = {
    "bollinger_bands": (
        _lib.Incr_fn_bollinger_bands_30e557, True, lambda f: list(bollinger(f["close"])[1:]), 20),
    "bollinger_bands_width": (
        _lib.Incr_fn_bollinger_bands_width_077f67, True,
        lambda f: [(lambda b, u, l: (u - l) / b * 100.0)(*bollinger(f["close"]))], 20),
    "bollinger_bands_pct_b": (
        _lib.Incr_fn_bollinger_bands_pct_b_122e55, True,
        lambda f: [(lambda b, u, l: (f["close"] - l) / (u - l))(*bollinger(f["close"]))], 20),
    "cci": (_lib.Incr_fn_cci_1931a7, True, lambda f: [cci(f["close"])], 14),
    "williams_pct_r": (
        _lib.Incr_fn_williams_pct_r_39694b, True,
        lambda f: [100.0 * (f["close"] - f["high"].rolling(14).max())
                   / (f["high"].rolling(14).max() - f["low"].rolling(14).min())], 14),
    "donchian_channel": (
        _lib.Incr_fn_donchian_channel_f0f4de, True,
        lambda f: [f["high"].rolling(20).max(), f["low"].rolling(20).min(),
                   (f["high"].rolling(20).max() + f["low"].rolling(20).min()) / 2.0], 20),
    "accdist": (_lib.Incr_fn_accdist_ae3590, False, lambda f: [(close_location(f) * f["volume"]).cumsum()], 1),
    "balance_of_power": (
        _lib.Incr_fn_balance_of_power_872fa9, False, lambda f: [(f["close"] - f["open"]) / (f["high"] - f["low"])], 1),
    "ultimate_oscillator": (_lib.Incr_fn_ultimate_oscillator_b53ab4, False, lambda f: [ultimate(f)], 29),
}


@pytest.mark.parametrize("name", list(CASES))
def test_agrees_with_pandas(walk, name):
    cls, takes_close, formula, warm = CASES[name]
    atol = CANCELLING_ATOL if name in ("cci", "bollinger_bands_pct_b") else 0.0
    got = collect(cls, walk, list(walk["close"])) if takes_close else collect(cls, walk)
    expected = formula(walk)
    assert got.shape == (BARS, len(expected))
    assert got.iloc[: warm - 1].isna().all().all()
    for column, want in enumerate(expected):
        np.testing.assert_allclose(got[column].iloc[warm - 1 :], want.iloc[warm - 1 :], rtol=RTOL, atol=atol)
