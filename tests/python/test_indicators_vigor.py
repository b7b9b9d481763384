"""Range and vigor oscillators: ultimate oscillator, relative vigor index, relative volatility index,
vortex indicator, choppiness index."""
import math

import pytest

import _lib
from indicator_refs import (
    HUGE, MOST_NEGATIVE, NaN, INF, RefAtr, RefEma, RefSearch, RefSum, back, col, div, norm, ref_stdev, ref_swma, run,
    wave_rows, with_nan,
)

ULTIMATE = _lib.Incr_fn_ultimate_oscillator_b53ab4
VIGOR = _lib.Incr_fn_relative_vigor_index_c30368
VOLATILITY = _lib.Incr_fn_relative_volatility_index_5833ee
VORTEX = _lib.Incr_fn_vortex_indicator_5c6ac1
CHOPPINESS = _lib.Incr_fn_choppiness_index_cd04d9

ROWS = wave_rows(60)


def hlc_rows(rows):
    return [(float(c), float(h), float(l), float(c), 1.0) for h, l, c in rows]


def hist(rows, i):
    """High, low and close histories up to and including bar i."""
    return col(rows[: i + 1], "h"), col(rows[: i + 1], "l"), col(rows[: i + 1], "c")


def nan_max(a, b):
    return NaN if math.isnan(a) or math.isnan(b) else max(a, b)


def nan_min(a, b):
    return NaN if math.isnan(a) or math.isnan(b) else min(a, b)


def log10(x):
    if math.isnan(x) or x < 0.0:
        return NaN
    return -INF if x == 0.0 else math.log10(x)


def ref_ultimate(rows, lengths):
    """Each window keeps its own series of buying pressure and true range, as the definition has."""
    windows = [(RefSum(), RefSum(), [], []) for _ in lengths]
    out = []
    for i, (_, h, l, c, _) in enumerate(rows):
        c1 = back(col(rows[: i + 1], "c"), 1)
        true_high, true_low = nan_max(h, c1), nan_min(l, c1)
        bp, tr = c - true_low, true_high - true_low
        averages = []
        for (bp_sum, tr_sum, bps, trs), n in zip(windows, lengths):
            bps.append(bp)
            trs.append(tr)
            bp_sum.update(bps, n)
            tr_sum.update(trs, n)
            averages.append(div(bp_sum.window_sum(n), tr_sum.window_sum(n)))
        fast, medium, slow = averages
        out.append((100.0 * ((4.0 * fast + 2.0 * medium) + slow)) / 7.0)
    return out


def ref_vigor(rows, n):
    numerator_sum, denominator_sum = RefSum(), RefSum()
    bodies, numerators, ranges, denominators, out = [], [], [], [], []
    for o, h, l, c, _ in rows:
        bodies.append(c - o)
        numerators.append(ref_swma(bodies))
        numerator_sum.update(numerators, n)
        ranges.append(h - l)
        denominators.append(ref_swma(ranges))
        denominator_sum.update(denominators, n)
        out.append(div(numerator_sum.window_sum(n), denominator_sum.window_sum(n)))
    return out


def ref_volatility(src, n):
    deviation_sum, up_average, down_average = RefSum(), RefEma(), RefEma()
    ups, downs, out = [], [], []
    for i in range(len(src)):
        x = src[: i + 1]
        sd = ref_stdev(deviation_sum, x, n)
        change = back(x, 0) - back(x, 1)
        ups.append(sd if math.isnan(change) else (0.0 if change <= 0.0 else sd))
        up = up_average.update(ups, n)
        downs.append(0.0 if back(x, 0) > back(x, 1) else sd)
        down = down_average.update(downs, n)
        out.append(100.0 * div(up, up + down))
    return out


def ref_vortex(rows, n):
    up_sum, down_sum, tr_sum, atr = RefSum(), RefSum(), RefSum(), RefAtr()
    ups, downs, trs, out = [], [], [], []
    for i in range(len(rows)):
        highs, lows, closes = hist(rows, i)
        ups.append(abs(highs[-1] - back(lows, 1)))
        up_sum.update(ups, n)
        downs.append(abs(lows[-1] - back(highs, 1)))
        down_sum.update(downs, n)
        trs.append(atr.update(highs, lows, closes, 1))
        tr_sum.update(trs, n)
        total = tr_sum.window_sum(n)
        out.append((div(up_sum.window_sum(n), total), div(down_sum.window_sum(n), total)))
    return out


def ref_choppiness(rows, n):
    tr_sum, atr, high_search, low_search = RefSum(), RefAtr(), RefSearch(True), RefSearch(False)
    trs, out = [], []
    for i in range(len(rows)):
        highs, lows, closes = hist(rows, i)
        trs.append(atr.update(highs, lows, closes, 1))
        tr_sum.update(trs, n)
        hh, ll = high_search.value(highs, n), low_search.value(lows, n)
        q = div(tr_sum.window_sum(n), hh - ll)
        out.append(div(100.0 * log10(q), log10(float(n))))
    return out


NAN_ROWS = {f"NaN {field}": with_nan(ROWS, 20, field) for field in "ohlc"}


def length_cases(default, lengths):
    """Defaults, small lengths, degenerate lengths and each NaN bar."""
    cases = [("default", ROWS, None)] + [(f"length {n}", ROWS, n) for n in lengths]
    cases += [(name, ROWS[:12], n) for name, n in (("0", 0), ("-2", -2), ("huge", HUGE), ("most negative", MOST_NEGATIVE))]
    cases += [(name, rows, default // 2) for name, rows in NAN_ROWS.items()]
    return [c[1:] for c in cases], [c[0] for c in cases]


# --- ultimate oscillator ---

UO_NAMES = ("_5125_fast_length", "_5126_medium_length", "_5127_slow_length")


def uo(*lengths):
    return dict(zip(UO_NAMES, lengths))


UO_CASES = [
    ("default", ROWS, {}, (7, 14, 28)),
    ("None", ROWS, uo(None, None, None), (7, 14, 28)),
    ("3, 5, 9", ROWS, uo(3, 5, 9), (3, 5, 9)),
    ("slow shortest", ROWS, uo(9, 4, 2), (9, 4, 2)),
    ("all 1", ROWS[:10], uo(1, 1, 1), (1, 1, 1)),
    ("zero and negative", ROWS[:12], uo(0, -1, 2), (0, -1, 2)),
    ("huge", ROWS[:12], uo(HUGE, MOST_NEGATIVE, 3), (HUGE, MOST_NEGATIVE, 3)),
    *[(name, rows, uo(3, 5, 7), (3, 5, 7)) for name, rows in NAN_ROWS.items()],
]


@pytest.mark.parametrize("rows,scalars,lengths", [c[1:] for c in UO_CASES], ids=[c[0] for c in UO_CASES])
def test_ultimate_oscillator(rows, scalars, lengths):
    assert norm(run(ULTIMATE, rows, **scalars)) == norm(ref_ultimate(rows, lengths))


def test_ultimate_oscillator_constant_bars():
    got = run(ULTIMATE, hlc_rows([(4, 2, 3)] * 40))
    assert norm(got) == norm([NaN] * 28 + [50.0] * 12)


def test_ultimate_oscillator_closing_at_the_high():
    got = run(ULTIMATE, hlc_rows([(k + 2, k, k + 2) for k in range(35)]))
    assert norm(got) == norm([NaN] * 28 + [100.0] * 7)


def test_ultimate_oscillator_lengths_one():
    got = run(ULTIMATE, hlc_rows([(4, 2, 3)] * 5), **uo(1, 1, 1))
    assert norm(got) == norm([NaN] + [50.0] * 4)


# --- relative vigor index ---

ARGS, IDS = length_cases(14, (3, 1))


@pytest.mark.parametrize("rows,n", ARGS, ids=IDS)
def test_relative_vigor_index(rows, n):
    scalars = {} if n is None else {"_5112_length": n}
    assert norm(run(VIGOR, rows, **scalars)) == norm(ref_vigor(rows, 14 if n is None else n))


def test_relative_vigor_index_constant_bars():
    got = run(VIGOR, [(1.0, 6.0, 0.0, 4.0, 1.0)] * 20, _5112_length=None)
    assert norm(got) == norm([NaN] * 16 + [0.5] * 4)


# --- relative volatility index ---

SRC = col(ROWS, "c")
VOLATILITY_CASES = [
    ("default", SRC, None),
    ("length 3", SRC, 3),
    ("length 1", SRC, 1),
    ("NaN source", SRC[:20] + [NaN] + SRC[21:], 4),
    ("length 0", SRC[:12], 0),
    ("negative length", SRC[:12], -2),
    ("huge length", SRC[:12], HUGE),
    ("most negative length", SRC[:12], MOST_NEGATIVE),
]


@pytest.mark.parametrize("src,n", [c[1:] for c in VOLATILITY_CASES], ids=[c[0] for c in VOLATILITY_CASES])
def test_relative_volatility_index(src, n):
    scalars = {} if n is None else {"_5115_length": n}
    got = run(VOLATILITY, ROWS[: len(src)], src, **scalars)
    assert norm(got) == norm(ref_volatility(src, 14 if n is None else n))


@pytest.mark.parametrize(
    "src,value",
    [([float(k) for k in range(1, 41)], 100.0), ([float(100 - k) for k in range(40)], 0.0), ([7.0] * 40, NaN)],
    ids=["rising", "falling", "constant"],
)
def test_relative_volatility_index_monotonic_sources(src, value):
    got = run(VOLATILITY, ROWS[:40], src, _5115_length=None)
    assert norm(got) == norm([NaN] * 26 + [value] * 14)


def test_relative_volatility_index_without_source_is_nan():
    assert norm(run(VOLATILITY, ROWS[:30])) == norm([NaN] * 30)


# --- vortex indicator ---

ARGS, IDS = length_cases(14, (3, 1))


@pytest.mark.parametrize("rows,n", ARGS, ids=IDS)
def test_vortex_indicator(rows, n):
    scalars = {} if n is None else {"_5143_length": n}
    assert norm(run(VORTEX, rows, **scalars)) == norm(ref_vortex(rows, 14 if n is None else n))


def test_vortex_indicator_identical_bars():
    got = run(VORTEX, hlc_rows([(3, 1, 2)] * 20), _5143_length=None)
    assert norm(got) == norm([(NaN, NaN)] * 14 + [(1.0, 1.0)] * 6)


# --- choppiness index ---

ARGS, IDS = length_cases(14, (3, 1))


@pytest.mark.parametrize("rows,n", ARGS, ids=IDS)
def test_choppiness_index(rows, n):
    scalars = {} if n is None else {"_5087_length": n}
    assert norm(run(CHOPPINESS, rows, **scalars)) == norm(ref_choppiness(rows, 14 if n is None else n))


@pytest.mark.parametrize(
    "rows,expected",
    [
        (hlc_rows([(3, 1, 2)] * 20), [NaN] * 13 + [100.0] * 7),
        (hlc_rows([(k + 1, k, k + 1) for k in range(20)]), [NaN] * 13 + [0.0] * 7),
    ],
    ids=["identical bars", "steady trend"],
)
def test_choppiness_index_extremes(rows, expected):
    assert norm(run(CHOPPINESS, rows, _5087_length=None)) == norm(expected)


def test_choppiness_index_length_one():
    rows = hlc_rows([(2, 1, 2), (3, 2, 2.5), (5, 4, 4.5)])  # ranges 1; true ranges 1, 1, 2.5
    assert norm(run(CHOPPINESS, rows, _5087_length=1)) == norm([NaN, NaN, INF])
