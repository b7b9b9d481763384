"""Range position indicators: aroon, Donchian channel, Williams %R."""
import pytest

import _lib
from indicator_refs import (
    HUGE, MOST_NEGATIVE, NaN, INF, RefSearch, col, div, norm, run, wave_rows, with_nan,
)

AROON = _lib.Incr_fn_aroon_12c203
DONCHIAN = _lib.Incr_fn_donchian_channel_f0f4de
WILLIAMS = _lib.Incr_fn_williams_pct_r_39694b

ROWS = wave_rows(45)


def hl_rows(highs, lows):
    return [((h + l) / 2, h, l, (h + l) / 2, 1.0) for h, l in zip(highs, lows)]


def wrap(x):
    """Two's-complement 64-bit wrap-around."""
    return (x + 2**63) % 2**64 - 2**63


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def ref_aroon(rows, n):
    highs, lows = col(rows, "h"), col(rows, "l")
    high_search, low_search = RefSearch(True), RefSearch(False)
    window = wrap(n + 1)

    def line(offset):
        if n == 0 or offset is None:
            return NaN
        return float(trunc_div(wrap(wrap(n + offset) * 100), n))

    out = []
    for i in range(len(rows)):
        upper = line(high_search.offset(highs[: i + 1], window))
        lower = line(low_search.offset(lows[: i + 1], window))
        out.append((upper, lower))
    return out


def ref_donchian(rows, n):
    highs, lows = col(rows, "h"), col(rows, "l")
    high_search, low_search = RefSearch(True), RefSearch(False)
    out = []
    for i in range(len(rows)):
        lower = low_search.value(lows[: i + 1], n)
        upper = high_search.value(highs[: i + 1], n)
        out.append((upper, lower, (lower + upper) * 0.5))
    return out


def ref_williams(rows, src, n):
    highs, lows = col(rows, "h"), col(rows, "l")
    high_search, low_search = RefSearch(True), RefSearch(False)
    out = []
    for i in range(len(rows)):
        upper = high_search.value(highs[: i + 1], n)
        lower = low_search.value(lows[: i + 1], n)
        out.append(div(100.0 * (src[i] - upper), upper - lower))
    return out


LENGTH_CASES = [
    ("default", ROWS, None),
    ("length 5", ROWS, 5),
    ("length 2", ROWS, 2),
    ("length 1", ROWS[:10], 1),
    ("length 0", ROWS[:10], 0),
    ("length -1", ROWS[:10], -1),
    ("length -5", ROWS[:10], -5),
    ("huge length", ROWS[:10], HUGE),
    ("most negative length", ROWS[:10], MOST_NEGATIVE),
    ("NaN high", with_nan(ROWS, 12, "h"), 4),
    ("NaN low", with_nan(ROWS, 12, "l"), 4),
]
CASE_IDS = [c[0] for c in LENGTH_CASES]
CASE_ARGS = [c[1:] for c in LENGTH_CASES]


# --- aroon ---


@pytest.mark.parametrize("rows,n", CASE_ARGS, ids=CASE_IDS)
def test_aroon(rows, n):
    scalars = {} if n is None else {"_5032_length": n}
    assert norm(run(AROON, rows, **scalars)) == norm(ref_aroon(rows, 14 if n is None else n))


def test_aroon_counts_whole_percent_since_the_extremes():
    highs = [10.0] * 15
    highs[11] = 20.0  # three bars back at the 15th step
    lows = [5.0] * 14 + [1.0]  # lowest on the current bar
    got = run(AROON, hl_rows(highs, lows))
    assert norm(got) == norm([(NaN, NaN)] * 14 + [(78.0, 100.0)])
    highs[11], highs[0] = 10.0, 20.0  # fourteen bars back
    assert run(AROON, hl_rows(highs, lows))[14] == (0.0, 100.0)


def test_aroon_length_zero_is_nan():
    assert norm(run(AROON, ROWS[:8], _5032_length=0)) == norm([(NaN, NaN)] * 8)


def test_aroon_negative_length_compares_with_the_previous_bar():
    highs = [10.0, 12.0, 11.0, 11.0, 13.0]
    got = run(AROON, hl_rows(highs, [1.0] * 5), _5032_length=-5)
    assert [upper for upper, _ in got] == [100.0, 100.0, 120.0, 100.0, 100.0]


def test_aroon_nan_high_after_warm_up_is_100():
    rows = with_nan(hl_rows([float(10 - i) for i in range(6)], [0.0] * 6), 5, "h")
    assert run(AROON, rows, _5032_length=3)[5][0] == 100.0


# --- Donchian channel ---


@pytest.mark.parametrize("rows,n", CASE_ARGS, ids=CASE_IDS)
def test_donchian_channel(rows, n):
    scalars = {} if n is None else {"_5095_length": n}
    src = [float(i) for i in range(len(rows))]
    assert norm(run(DONCHIAN, rows, src, **scalars)) == norm(ref_donchian(rows, 20 if n is None else n))


@pytest.mark.parametrize("src", [[NaN] * 3, [1.0, 2.0, 3.0], [-5.0, INF, 0.0]], ids=["NaN", "numbers", "odd"])
def test_donchian_channel_ignores_its_source(src):
    rows = hl_rows([10.0, 12.0, 11.0], [8.0, 9.0, 7.0])
    expected = [(NaN, NaN, NaN)] * 2 + [(12.0, 7.0, 9.5)]
    assert norm(run(DONCHIAN, rows, src, _5095_length=3)) == norm(expected)
    assert norm(run(DONCHIAN, rows, _5095_length=3)) == norm(expected)


# --- Williams %R ---


@pytest.mark.parametrize("rows,n", CASE_ARGS, ids=CASE_IDS)
def test_williams_pct_r(rows, n):
    scalars = {} if n is None else {"_5151_length": n}
    src = col(rows, "c")
    assert norm(run(WILLIAMS, rows, src, **scalars)) == norm(ref_williams(rows, src, 14 if n is None else n))


def test_williams_pct_r_position_in_the_range():
    rows = hl_rows([10.0, 12.0, 11.0], [8.0, 9.0, 7.0])
    assert norm(run(WILLIAMS, rows, [11.0] * 3, _5151_length=3)) == norm([NaN, NaN, -20.0])


def test_williams_pct_r_nan_source():
    assert norm(run(WILLIAMS, ROWS[:20], _5151_length=3)) == norm([NaN] * 20)
    src = col(ROWS, "c")
    src[10] = NaN
    assert norm(run(WILLIAMS, ROWS, src, _5151_length=3)) == norm(ref_williams(ROWS, src, 3))


def test_williams_pct_r_zero_range_divides_as_ieee():
    rows = hl_rows([5.0] * 4, [5.0] * 4)
    assert norm(run(WILLIAMS, rows, [6.0, 6.0, 5.0, 4.0], _5151_length=2)) == norm([NaN, INF, NaN, -INF])
