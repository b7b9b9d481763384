"""Volatility stops: supertrend, Chande Kroll stop."""
import math

import pytest

import _lib
from indicator_refs import (
    HUGE, MOST_NEGATIVE, NaN, RefAtr, RefSearch, back, col, ctx_over, hlc_rows, norm, nz, run, wave_rows, with_nan,
)

SUPERTREND = _lib.Incr_fn_supertrend_544717
CHANDE_KROLL = _lib.Incr_fn_chande_kroll_stop_0ff120

ROWS = wave_rows(45)
HLC = [(10, 8, 9), (11, 9, 10), (12, 10, 11), (13, 11, 12.5), (11, 9, 9.5), (9, 7, 7.5), (8, 6, 6.5), (10, 8, 9.5),
       (13, 11, 12.5)]
EXAMPLE_ROWS = hlc_rows(HLC)
MIDPOINTS = [(h + l) / 2 for _, h, l, _, _ in EXAMPLE_ROWS]


def ref_supertrend(rows, src, factor, period):
    highs, lows, closes = col(rows, "h"), col(rows, "l"), col(rows, "c")
    atr = RefAtr()
    uppers, lowers, trends, atrs, out = [], [], [], [], []
    for i in range(len(rows)):
        a = atr.update(highs[: i + 1], lows[: i + 1], closes[: i + 1], period)
        up, lo = src[i] + factor * a, src[i] - factor * a
        pu, pl = nz(back(uppers, 0)), nz(back(lowers, 0))
        c1 = back(closes[: i + 1], 1)
        lower = lo if (lo > pl or c1 < pl) else pl
        upper = up if (up < pu or c1 > pu) else pu
        previous_trend, previous_atr = back(trends, 0), back(atrs, 0)
        atrs.append(a)
        lowers.append(lower)
        uppers.append(upper)
        if math.isnan(previous_atr):
            d = 1
        elif previous_trend == pu:
            d = -1 if closes[i] > upper else 1
        else:
            d = 1 if closes[i] < lower else -1
        trends.append(lower if d == -1 else upper)
        out.append((trends[-1], d))
    return out


def ref_chande_kroll(rows, p, k, q):
    """Returns the stops and the first stops of every step; two separate ATR states, as the definition has."""
    highs, lows, closes = col(rows, "h"), col(rows, "l"), col(rows, "c")
    hh_search, ll_search, short_search, long_search = RefSearch(True), RefSearch(False), RefSearch(True), RefSearch(False)
    atr1, atr2 = RefAtr(), RefAtr()
    high_stops, low_stops, out = [], [], []
    for i in range(len(rows)):
        h, l, c = highs[: i + 1], lows[: i + 1], closes[: i + 1]
        hh = hh_search.value(h, p)
        high_stops.append(hh - k * atr1.update(h, l, c, p))
        ll = ll_search.value(l, p)
        low_stops.append(ll + k * atr2.update(h, l, c, p))
        out.append((short_search.value(high_stops, q), long_search.value(low_stops, q)))
    return out, list(zip(high_stops, low_stops))


# --- supertrend ---


def test_supertrend_follows_the_trend():
    got = run(SUPERTREND, EXAMPLE_ROWS, MIDPOINTS, _5035_factor=1.0, _5036_atr_period=1)
    expected = [(0.0, 1), (12.0, 1), (12.0, 1), (10.0, -1), (13.5, 1), (10.5, 1), (9.0, 1), (5.5, -1), (8.5, -1)]
    assert norm(got) == norm(expected)


@pytest.mark.parametrize("period", [{}, {"_5036_atr_period": None}], ids=["left out", "None"])
def test_supertrend_without_a_period(period):
    got = run(SUPERTREND, EXAMPLE_ROWS, MIDPOINTS, _5035_factor=1.0, **period)
    assert norm(got) == norm([(0.0, 1)] + [(NaN, 1)] * 8)


def test_supertrend_without_a_factor():
    got = run(SUPERTREND, EXAMPLE_ROWS[:4], MIDPOINTS[:4], _5036_atr_period=2)
    assert norm(got) == norm([(0.0, 1), (NaN, 1), (0.0, -1), (NaN, 1)])


WAVE_MID = [(h + l) / 2 for _, h, l, _, _ in ROWS]
SUPERTREND_CASES = [
    ("period 3, factor 1.5", ROWS, WAVE_MID, 1.5, 3),
    ("period 1, factor 0.5", ROWS, WAVE_MID, 0.5, 1),
    ("period 10, factor 3", ROWS, col(ROWS, "c"), 3.0, 10),
    ("negative factor", ROWS, WAVE_MID, -1.0, 2),
    ("NaN source", ROWS, WAVE_MID[:10] + [NaN] + WAVE_MID[11:], 1.0, 3),
    ("NaN high", with_nan(ROWS, 10, "h"), WAVE_MID, 1.0, 3),
    ("NaN close", with_nan(ROWS, 10, "c"), WAVE_MID, 1.0, 3),
    ("period 0", ROWS[:10], WAVE_MID[:10], 1.0, 0),
    ("negative period", ROWS[:10], WAVE_MID[:10], 1.0, -2),
    ("huge period", ROWS[:10], WAVE_MID[:10], 1.0, HUGE),
    ("most negative period", ROWS[:10], WAVE_MID[:10], 1.0, MOST_NEGATIVE),
]


@pytest.mark.parametrize(
    "rows,src,factor,period", [c[1:] for c in SUPERTREND_CASES], ids=[c[0] for c in SUPERTREND_CASES]
)
def test_supertrend(rows, src, factor, period):
    got = run(SUPERTREND, rows, src, _5035_factor=factor, _5036_atr_period=period)
    assert norm(got) == norm(ref_supertrend(rows, src, factor, period))


def test_supertrend_direction_is_an_int():
    got = run(SUPERTREND, ROWS, WAVE_MID, _5035_factor=1.0, _5036_atr_period=3)
    assert {d for _, d in got} == {1, -1}
    assert all(type(d) is int for _, d in got)


@pytest.mark.parametrize(
    "kwargs,name",
    [({"_5034_src": None}, "_5034_src"), ({"_5034_src": 1.0, "_5035_factor": None}, "_5035_factor")],
)
def test_supertrend_refuses_none_for_source_and_factor(kwargs, name):
    ind = SUPERTREND(ctx_over(EXAMPLE_ROWS))
    with pytest.raises(TypeError, match=f"argument '{name}'"):
        ind.next(**kwargs)


# --- Chande Kroll stop ---


def test_chande_kroll_stop_three_bars():
    got = run(CHANDE_KROLL, EXAMPLE_ROWS[:3], _5076_atr_length=2, _5077_atr_coeff=1.0, _5078_stop_length=2)
    assert norm(got) == norm([(NaN, NaN), (9.0, 10.0), (10.0, 10.0)])


def test_chande_kroll_stop_defaults():
    got = run(CHANDE_KROLL, ROWS)
    stops, first_stops = ref_chande_kroll(ROWS, 10, 1.0, 9)
    assert norm(got) == norm(stops)
    assert norm(got[:9]) == norm([(NaN, NaN)] * 9)
    assert got[9] == first_stops[9]
    nones = {"_5076_atr_length": None, "_5077_atr_coeff": None, "_5078_stop_length": None}
    assert norm(run(CHANDE_KROLL, ROWS, **nones)) == norm(got)


CHANDE_KROLL_CASES = [
    ("3, 2.0, 4", ROWS, 3, 2.0, 4),
    ("1, 0.5, 1", ROWS, 1, 0.5, 1),
    ("negative coefficient", ROWS, 4, -1.5, 3),
    ("NaN high", with_nan(ROWS, 12, "h"), 3, 1.0, 3),
    ("NaN low", with_nan(ROWS, 12, "l"), 3, 1.0, 3),
    ("zero lengths", ROWS[:10], 0, 1.0, 0),
    ("negative lengths", ROWS[:10], -2, 1.0, -3),
    ("huge lengths", ROWS[:10], HUGE, 1.0, HUGE),
    ("most negative lengths", ROWS[:10], MOST_NEGATIVE, 1.0, MOST_NEGATIVE),
]


@pytest.mark.parametrize("rows,p,k,q", [c[1:] for c in CHANDE_KROLL_CASES], ids=[c[0] for c in CHANDE_KROLL_CASES])
def test_chande_kroll_stop(rows, p, k, q):
    got = run(CHANDE_KROLL, rows, _5076_atr_length=p, _5077_atr_coeff=k, _5078_stop_length=q)
    assert norm(got) == norm(ref_chande_kroll(rows, p, k, q)[0])
