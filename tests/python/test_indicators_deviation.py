"""True range and deviation: tr, atr, dev, stdev."""
import math

import pytest

import _lib
from indicator_refs import NaN, RefEma, RefSum, div, flat_ctx, hlc_rows, norm, ref_dev, ref_stdev, run, run_flat

TR = _lib.Incr_fn_tr_73a268
ATR = _lib.Incr_fn_atr_1bb532
DEV = _lib.Incr_fn_dev_6814e9
STDEV = _lib.Incr_fn_stdev_453d70


def ref_tr(rows, handle_na=True):
    out = []
    for i, (h, l, c) in enumerate(rows):
        prev = rows[i - 1] if i else (NaN, NaN, NaN)
        if any(math.isnan(v) for v in prev):
            out.append(h - l if handle_na else NaN)
        else:
            c1 = prev[2]
            terms = (h - l, abs(h - c1), abs(l - c1))
            out.append(NaN if any(math.isnan(t) for t in terms) else max(max(terms[0], terms[1]), terms[2]))
    return out


def ref_rma(values, n):
    """The smoothing of the average true range: seeded by the mean of the first n, alpha = 1 / n."""
    average = RefEma()
    return [average.update(values[: i + 1], n, div(1.0, float(n))) for i in range(len(values))]


ROWS = [(10.0, 8.0, 9.0), (12.0, 9.0, 11.0), (13.0, 11.0, 12.0), (11.5, 10.0, 10.5), (14.0, 10.25, 13.0)]

TR_CASES = [
    ("three bars", ROWS[:3], {}, [2.0, 3.0, 2.0]),
    ("gap down", [(10.0, 8.0, 9.0), (6.0, 5.0, 5.5)], {}, [2.0, 4.0]),
    ("handle_na False", ROWS[:3], {"_5018_handle_na": False}, [NaN, 3.0, 2.0]),
    ("handle_na None", ROWS[:3], {"_5018_handle_na": None}, [2.0, 3.0, 2.0]),
    ("handle_na True", ROWS[:3], {"_5018_handle_na": True}, [2.0, 3.0, 2.0]),
    ("NaN previous close", [(10.0, 8.0, NaN), (12.0, 9.0, 11.0)], {}, [2.0, 3.0]),
    ("NaN previous close, handle_na False", [(10.0, 8.0, NaN), (12.0, 9.0, 11.0)], {"_5018_handle_na": False}, [NaN, NaN]),
    ("NaN high now", [(10.0, 8.0, 9.0), (NaN, 9.0, 11.0)], {}, [2.0, NaN]),
]


@pytest.mark.parametrize("rows,scalars,expected", [c[1:] for c in TR_CASES], ids=[c[0] for c in TR_CASES])
def test_tr(rows, scalars, expected):
    assert norm(run(TR, hlc_rows(rows), **scalars)) == norm(expected)


def test_tr_matches_its_definition_over_more_bars():
    assert norm(run(TR, hlc_rows(ROWS))) == norm(ref_tr(ROWS))


ATR_CASES = [
    ("three bars, length 2", ROWS[:3], 2, [NaN, 2.5, 2.5 * 0.5 + 0.5 * 2.0]),
    ("length 1 is the true range", ROWS, 1, ref_tr(ROWS)),
    ("length 3", ROWS, 3, ref_rma(ref_tr(ROWS), 3)),
    ("length 0", ROWS, 0, [NaN] * 5),
    ("negative length", ROWS, -2, ref_rma(ref_tr(ROWS), -2)),
    ("most negative length", ROWS, -(2**63), ref_rma(ref_tr(ROWS), -(2**63))),
    ("huge length", ROWS, 2**63 - 1, [NaN] * 5),
]


@pytest.mark.parametrize("rows,n,expected", [c[1:] for c in ATR_CASES], ids=[c[0] for c in ATR_CASES])
def test_atr(rows, n, expected):
    assert norm(run(ATR, hlc_rows(rows), _5020_length=n)) == norm(expected)


def test_atr_recovers_after_a_nan_bar():
    rows = ROWS + [(NaN, 9.0, 10.0)] + ROWS
    assert norm(run(ATR, hlc_rows(rows), _5020_length=2)) == norm(ref_rma(ref_tr(rows), 2))


@pytest.mark.parametrize("length", [{}, {"_5020_length": None}])
def test_atr_default_length_is_14(length):
    rows = [(10.0 + (i % 4), 8.0 - (i % 3), 9.0 + (i % 5) * 0.5) for i in range(20)]
    assert norm(run(ATR, hlc_rows(rows), **length)) == norm(ref_rma(ref_tr(rows), 14))


def ref_dev_steps(src, n):
    window = RefSum()
    return [ref_dev(window, src[: i + 1], n) for i in range(len(src))]


def ref_stdev_steps(src, n, biased=True):
    window = RefSum()
    return [ref_stdev(window, src[: i + 1], n, biased) for i in range(len(src))]


WAVE = [float((i * 7) % 11) * 0.5 - 1.25 for i in range(30)]

DEV_CASES = [
    ("worked example", [1.0, 2.0, 3.0, 4.0], 4, [NaN, NaN, NaN, 1.0]),
    ("wave", WAVE, 5, ref_dev_steps(WAVE, 5)),
    ("NaN leaves the window", [1.0, 2.0, NaN, 4.0, 5.0, 6.0, 7.0], 2, ref_dev_steps([1.0, 2.0, NaN, 4.0, 5.0, 6.0, 7.0], 2)),
    ("length 0", [1.0, 2.0, 3.0], 0, [NaN] * 3),
    ("negative length", [1.0, 2.0, 3.0], -1, [NaN] * 3),
    ("most negative length", [1.0, 2.0, 3.0], -(2**63), [NaN] * 3),
    ("huge length", [1.0, 2.0, 3.0], 2**63 - 1, [NaN] * 3),
]


@pytest.mark.parametrize("src,n,expected", [c[1:] for c in DEV_CASES], ids=[c[0] for c in DEV_CASES])
def test_dev(src, n, expected):
    assert norm(run_flat(DEV, src, _5016_length=n)) == norm(expected)


def test_dev_nan_window_then_finite():
    got = run_flat(DEV, [1.0, 2.0, NaN, 4.0, 5.0, 6.0, 7.0], _5016_length=2)
    assert math.isfinite(got[1]) and norm(got[2:4]) == norm([NaN, NaN]) and all(math.isfinite(v) for v in got[4:])


@pytest.mark.parametrize("length", [{}, {"_5016_length": None}])
def test_dev_default_length_is_14(length):
    assert norm(run_flat(DEV, WAVE, **length)) == norm(ref_dev_steps(WAVE, 14))


TINY = 1e-10
ABOVE_TINY = math.nextafter(1e-10, 1.0)

STDEV_CASES = [
    ("biased by default", [1.0, 2.0, 3.0, 4.0], {"_5029_length": 4}, [NaN, NaN, NaN, math.sqrt(5.0 / 4.0)]),
    ("biased None", [1.0, 2.0, 3.0, 4.0], {"_5029_length": 4, "_5030_biased": None}, [NaN, NaN, NaN, math.sqrt(5.0 / 4.0)]),
    ("biased True", [1.0, 2.0, 3.0, 4.0], {"_5029_length": 4, "_5030_biased": True}, [NaN, NaN, NaN, math.sqrt(5.0 / 4.0)]),
    ("unbiased", [1.0, 2.0, 3.0, 4.0], {"_5029_length": 4, "_5030_biased": False}, [NaN, NaN, NaN, math.sqrt(5.0 / 3.0)]),
    ("constant is exactly zero", [0.1] * 12, {"_5029_length": 3}, [NaN, NaN] + [0.0] * 10),
    ("length 1 unbiased is 0 / 0", [1.0, 2.0], {"_5029_length": 1, "_5030_biased": False}, [NaN, NaN]),
    ("length 1 biased", [1.0, 2.0], {"_5029_length": 1}, [0.0, 0.0]),
    ("deviation of 1e-10 counts as zero", [0.0, 2 * TINY], {"_5029_length": 2}, [NaN, 0.0]),
    ("larger deviation counts", [0.0, 2 * ABOVE_TINY], {"_5029_length": 2}, [NaN, math.sqrt((ABOVE_TINY * ABOVE_TINY + ABOVE_TINY * ABOVE_TINY) / 2.0)]),
    ("no length", [1.0, 2.0, 3.0], {}, [NaN] * 3),
    ("length None", [1.0, 2.0, 3.0], {"_5029_length": None}, [NaN] * 3),
    ("wave", WAVE, {"_5029_length": 6}, ref_stdev_steps(WAVE, 6)),
    ("wave unbiased", WAVE, {"_5029_length": 6, "_5030_biased": False}, ref_stdev_steps(WAVE, 6, biased=False)),
    ("NaN leaves the window", [1.0, NaN, 3.0, 4.0, 6.0], {"_5029_length": 2}, ref_stdev_steps([1.0, NaN, 3.0, 4.0, 6.0], 2)),
    ("length 0", [1.0, 2.0, 3.0], {"_5029_length": 0}, [NaN] * 3),
    ("negative length", [1.0, 2.0, 3.0], {"_5029_length": -4}, [NaN] * 3),
    ("most negative length", [1.0, 2.0, 3.0], {"_5029_length": -(2**63)}, [NaN] * 3),
    ("huge length", [1.0, 2.0, 3.0], {"_5029_length": 2**63 - 1}, [NaN] * 3),
]


@pytest.mark.parametrize("src,scalars,expected", [c[1:] for c in STDEV_CASES], ids=[c[0] for c in STDEV_CASES])
def test_stdev(src, scalars, expected):
    assert norm(run_flat(STDEV, src, **scalars)) == norm(expected)


def test_stdev_nan_window_then_finite():
    got = run_flat(STDEV, [1.0, NaN, 3.0, 4.0, 6.0], _5029_length=2)
    assert norm(got[:3]) == norm([NaN] * 3) and all(math.isfinite(v) for v in got[3:])


def test_stdev_without_length_still_counts_its_inputs():
    # Without a window each input enters and leaves the sum at once but is
    # counted, so a window given later is warm at once, over a sum that lacks
    # the earlier inputs.
    ctx = flat_ctx(3)
    ind = STDEV(ctx)
    for x in (1.0, 2.0):
        ctx.next()
        assert math.isnan(ind.next(x))
    ctx.next()
    mean = ((0.0 + 3.0) - 1.0) / 2.0
    total = 0.0
    for x in (3.0, 2.0):
        total = total + (x - mean) * (x - mean)
    assert ind.next(3.0, _5029_length=2) == math.sqrt(total / 2.0)
