"""Volume flow indicators: accumulation/distribution, Chaikin money flow, balance of power."""
import math

import pytest

import _lib
from indicator_refs import HUGE, MOST_NEGATIVE, NaN, INF, RefSum, div, norm, nz, run, wave_rows, with_nan

ACCDIST = _lib.Incr_fn_accdist_ae3590
CMF = _lib.Incr_fn_chaikin_money_flow_130da8
BOP = _lib.Incr_fn_balance_of_power_872fa9

ROWS = wave_rows(45)


def hlcv(h, l, c, v, o=None):
    return (c if o is None else o, h, l, c, v)


def ref_accdist(rows):
    total, out = NaN, []
    for _, h, l, c, v in rows:
        m = div((c - l) - (h - c), h - l) * v
        total = nz(total) + nz(m)
        out.append(total)
    return out


def ref_cmf(rows, n):
    flow_sum, volume_sum, flows, volumes, out = RefSum(), RefSum(), [], [], []
    for _, h, l, c, v in rows:
        flat = (c == h and c == l) or h == l
        flows.append(0.0 if flat else div(((c + c) - l) - h, h - l) * v)
        volumes.append(v)
        flow_sum.update(flows, n)
        volume_sum.update(volumes, n)
        out.append(div(flow_sum.window_sum(n), volume_sum.window_sum(n)))
    return out


def ref_bop(rows):
    return [div(c - o, h - l) for o, h, l, c, _ in rows]


NAN_ROWS = {
    "NaN high": with_nan(ROWS, 7, "h"),
    "NaN low": with_nan(ROWS, 7, "l"),
    "NaN close": with_nan(ROWS, 7, "c"),
    "NaN open": with_nan(ROWS, 7, "o"),
    "NaN volume": with_nan(ROWS, 7, "v"),
    "NaN close on a flat bar": with_nan(ROWS[:7] + [(5.0, 5.0, 5.0, 5.0, 100.0)] + ROWS[8:], 7, "c"),
}


# --- accumulation/distribution ---


@pytest.mark.parametrize("rows", [ROWS, *NAN_ROWS.values()], ids=["wave", *NAN_ROWS])
def test_accdist(rows):
    assert norm(run(ACCDIST, rows)) == norm(ref_accdist(rows))


ACCDIST_CASES = [
    ("close location times volume", [hlcv(10, 8, 9.5, 100)] * 2, [50.0, 100.0]),
    ("flat bar with the close on it adds 0", [hlcv(10, 8, 9.5, 100), hlcv(7, 7, 7, 100)], [50.0, 50.0]),
    ("NaN volume adds 0", [hlcv(10, 8, 9.5, 100), hlcv(10, 8, 9.5, NaN)], [50.0, 50.0]),
    ("flat bar with zero volume adds 0", [hlcv(10, 8, 9.5, 100), hlcv(7, 7, 8, 0)], [50.0, 50.0]),
    (
        "opposite infinities give NaN once, then a fresh start",
        [hlcv(5, 5, 6, 1), hlcv(5, 5, 4, 1), hlcv(10, 8, 9.5, 100)],
        [INF, NaN, 50.0],
    ),
]


@pytest.mark.parametrize("rows,expected", [c[1:] for c in ACCDIST_CASES], ids=[c[0] for c in ACCDIST_CASES])
def test_accdist_cases(rows, expected):
    assert norm(run(ACCDIST, rows)) == norm(expected)


# --- Chaikin money flow ---


@pytest.mark.parametrize(
    "rows,n",
    [
        (ROWS, None),
        (ROWS, 3),
        (ROWS, 1),
        (ROWS[:8], 0),
        (ROWS[:8], -2),
        (ROWS[:8], HUGE),
        (ROWS[:8], MOST_NEGATIVE),
        *[(rows, 4) for rows in NAN_ROWS.values()],
    ],
    ids=["default", "3", "1", "0", "negative", "huge", "most negative", *NAN_ROWS],
)
def test_chaikin_money_flow(rows, n):
    scalars = {} if n is None else {"_5071_length": n}
    assert norm(run(CMF, rows, **scalars)) == norm(ref_cmf(rows, 20 if n is None else n))


CMF_CASES = [
    ("two bars", [hlcv(10, 8, 9.5, 100), hlcv(10, 8, 8.5, 300)], 2, [NaN, -0.25]),
    ("flat bar counts as zero flow", [hlcv(10, 8, 9.5, 100), hlcv(7, 7, 7, 300)], 2, [NaN, 50.0 / 400.0]),
    ("flat bar with NaN close is zero flow", [hlcv(10, 8, 9.5, 100), hlcv(7, 7, NaN, 300)], 2, [NaN, 50.0 / 400.0]),
    ("zero volume window", [hlcv(10, 8, 9.5, 0), hlcv(10, 8, 8.5, 0)], 2, [NaN, NaN]),
    (
        "NaN volume delays the warm-up",
        [hlcv(10, 8, 9.5, 100), hlcv(10, 8, 9.5, NaN), hlcv(10, 8, 8.5, 300)],
        2,
        [NaN, NaN, ((50.0 + -150.0) - 50.0) / ((100.0 + 300.0) - 100.0)],
    ),
]


@pytest.mark.parametrize("rows,n,expected", [c[1:] for c in CMF_CASES], ids=[c[0] for c in CMF_CASES])
def test_chaikin_money_flow_cases(rows, n, expected):
    assert norm(run(CMF, rows, _5071_length=n)) == norm(expected)


def test_chaikin_money_flow_default_warm_up():
    got = run(CMF, ROWS[:25])
    assert all(math.isnan(v) for v in got[:19]) and not any(math.isnan(v) for v in got[19:])


# --- balance of power ---


@pytest.mark.parametrize("rows", [ROWS, *NAN_ROWS.values()], ids=["wave", *NAN_ROWS])
def test_balance_of_power(rows):
    assert norm(run(BOP, rows)) == norm(ref_bop(rows))


@pytest.mark.parametrize(
    "row,expected",
    [
        (hlcv(10, 8, 9.5, 1, o=9), 0.25),
        (hlcv(5, 5, 6, 1, o=5), INF),
        (hlcv(5, 5, 4, 1, o=5), -INF),
        (hlcv(5, 5, 5, 1, o=5), NaN),
    ],
    ids=["body over range", "flat up", "flat down", "flat unchanged"],
)
def test_balance_of_power_cases(row, expected):
    assert norm(run(BOP, [row])) == norm([expected])


def test_accdist_and_money_flow_keep_their_own_grouping():
    h, l, c = 29.319, 4.815, 15.42  # a bar where the two groupings differ in the last bit
    accdist_m = ((c - l) - (h - c)) / (h - l)
    money_flow = (((c + c) - l) - h) / (h - l)
    assert accdist_m != money_flow
    assert run(ACCDIST, [hlcv(h, l, c, 1.0)]) == [accdist_m]
    assert run(CMF, [hlcv(h, l, c, 1.0)], _5071_length=1) == [money_flow / 1.0]
