"""Simple and exponential averages: sma, ema, rma, swma."""
import math
import os

import pytest

import _lib
from indicator_refs import HUGE, MOST_NEGATIVE, NaN, INF, RefEma, RefSum, col, div, norm, ref_swma, run_flat, wave_rows

SMA = _lib.Incr_fn_sma_a116cc
EMA = _lib.Incr_fn_ema_67936f
RMA = _lib.Incr_fn_rma_c2c131
SWMA = _lib.Incr_fn_swma_2189bd

WAVE = col(wave_rows(45), "c")


def ref_sma(src, n):
    total, out = RefSum(), []
    for i in range(len(src)):
        total.update(src[: i + 1], n)
        out.append(total.mean(n))
    return out


def ref_ema(src, n, rma=False):
    average, out = RefEma(), []
    for i in range(len(src)):
        alpha = div(1.0, float(n)) if rma else None
        out.append(average.update(src[: i + 1], n, alpha))
    return out


def ref_swma_steps(src):
    return [ref_swma(src[: i + 1]) for i in range(len(src))]


WITH_NAN = WAVE[:10] + [NaN] + WAVE[10:30]

SMA_CASES = [
    ("three inputs", [1.0, 2.0, 3.0], 3, [NaN, NaN, 2.0]),
    ("a later NaN counts as 0", [1.0, 2.0, 3.0, NaN], 3, [NaN, NaN, 2.0, ((6.0 + 0.0) - 1.0) / 3.0]),
    ("a leading NaN delays the first value", [NaN, 1.0, 2.0, 3.0], 3, [NaN, NaN, NaN, 2.0]),
    ("length 0", [1.0, 2.0, 3.0], 0, [NaN, NaN, NaN]),
    ("negative length is the running sum over n", [1.0, NaN, 2.0, 4.0], -2, [-0.5, -0.5, -1.5, -3.5]),
    ("infinity in the window, then NaN for ever", [1.0, INF, 2.0, 3.0, 4.0], 2, [NaN, INF, INF, NaN, NaN]),
    ("huge length", [1.0, 2.0, 3.0], HUGE, [NaN, NaN, NaN]),
    ("most negative length", [1.0, 2.0], MOST_NEGATIVE, [1.0 / float(MOST_NEGATIVE), 3.0 / float(MOST_NEGATIVE)]),
    ("wave", WAVE, 5, ref_sma(WAVE, 5)),
    ("wave with a NaN", WITH_NAN, 4, ref_sma(WITH_NAN, 4)),
]


@pytest.mark.parametrize("src,n,expected", [c[1:] for c in SMA_CASES], ids=[c[0] for c in SMA_CASES])
def test_sma(src, n, expected):
    assert norm(run_flat(SMA, src, _4995_length=n)) == norm(expected)


EMA_CASES = [
    ("seeded by the mean", [1.0, 2.0, 3.0, 4.0], 3, [NaN, NaN, 2.0, 3.0]),
    # The seed resumes from its sum of 1, 2, 3 and drops the input of the third step.
    ("NaN then the seed resumes", [1.0, 2.0, 3.0, 4.0, NaN, 6.0], 3, [NaN, NaN, 2.0, 3.0, NaN, 3.0]),
    ("a leading NaN delays the first value", [NaN, 1.0, 2.0, 3.0, 4.0], 3, [NaN, NaN, NaN, 2.0, 3.0]),
    ("length 1 is the input", [4.0, -2.5, 7.0], 1, [4.0, -2.5, 7.0]),
    ("length 0", [1.0, 2.0, 3.0], 0, [NaN, NaN, NaN]),
    ("huge length", [1.0, 2.0, 3.0], HUGE, [NaN, NaN, NaN]),
    ("wave", WAVE, 5, ref_ema(WAVE, 5)),
    ("wave with a NaN", WITH_NAN, 4, ref_ema(WITH_NAN, 4)),
]


@pytest.mark.parametrize("src,n,expected", [c[1:] for c in EMA_CASES], ids=[c[0] for c in EMA_CASES])
def test_ema(src, n, expected):
    assert norm(run_flat(EMA, src, _4998_length=n)) == norm(expected)


RMA_CASES = [
    ("alpha one over n", [1.0, 2.0, 3.0], 2, [NaN, 1.5, 2.25]),
    ("length 0", [1.0, 2.0, 3.0], 0, [NaN, NaN, NaN]),
    ("wave", WAVE, 5, ref_ema(WAVE, 5, rma=True)),
    ("wave with a NaN", WITH_NAN, 3, ref_ema(WITH_NAN, 3, rma=True)),
]


@pytest.mark.parametrize("src,n,expected", [c[1:] for c in RMA_CASES], ids=[c[0] for c in RMA_CASES])
def test_rma(src, n, expected):
    assert norm(run_flat(RMA, src, _5001_length=n)) == norm(expected)


@pytest.mark.parametrize(
    "cls,name,ref",
    [(SMA, "_4995_length", ref_sma), (EMA, "_4998_length", ref_ema), (RMA, "_5001_length", lambda s, n: ref_ema(s, n, True))],
    ids=["sma", "ema", "rma"],
)
def test_default_length_is_14(cls, name, ref):
    expected = ref(WAVE, 14)
    assert math.isnan(expected[12]) and not math.isnan(expected[13])
    assert norm(run_flat(cls, WAVE)) == norm(expected)
    assert norm(run_flat(cls, WAVE, **{name: None})) == norm(expected)


SWMA_CASES = [
    ("four inputs", [1.0, 2.0, 3.0, 4.0], [NaN, NaN, NaN, 2.5]),
    (
        "a NaN among the last four",
        [1.0, 2.0, 3.0, 4.0, NaN, 5.0, 6.0, 7.0, 8.0],
        [NaN, NaN, NaN, 2.5] + [NaN] * 4 + [ref_swma([5.0, 6.0, 7.0, 8.0])],
    ),
    ("wave", WAVE, ref_swma_steps(WAVE)),
]


@pytest.mark.parametrize("src,expected", [c[1:] for c in SWMA_CASES], ids=[c[0] for c in SWMA_CASES])
def test_swma(src, expected):
    assert norm(run_flat(SWMA, src)) == norm(expected)


def test_swma_divides_every_term_before_adding():
    src = [0.1, 0.7, 0.3, 1.3]
    each_divided = (1.3 / 6 + ((0.3 + 0.3) / 6 + (0.1 / 6 + (0.7 + 0.7) / 6)))
    summed_first = (0.1 + 2 * 0.7 + 2 * 0.3 + 1.3) / 6
    assert each_divided != summed_first
    assert run_flat(SWMA, src)[3] == each_divided


# Which NaN an addition of two NaNs keeps is the order the compiler gave its
# operands; the instrumented build of the sanitizer run orders them otherwise.
@pytest.mark.skipif(os.environ.get("KELVANE_SANITIZED") == "1", reason="NaN signs of the release build only")
def test_swma_keeps_the_sign_of_a_negative_nan_newest_value():
    # The newest term is the left operand of the last addition: when the older
    # terms are NaN too, its NaN (here negative) is the one that comes out.
    result = run_flat(SWMA, [1.0, 1.0, -NaN])[2]
    assert math.isnan(result) and math.copysign(1.0, result) == -1.0
