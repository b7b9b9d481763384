"""Weighted averages: wma, lwma, hma, vwma."""
import math

import pytest

import _lib
from kelvane_core import Ctx, Ohlcv, OhlcvBar

NaN = float("nan")


def flat_bar(volume=1.0):
    return OhlcvBar(open=1.0, high=1.0, low=1.0, close=1.0, volume=volume)


def ctx_over(bars):
    return Ctx(Ohlcv.from_bars(bars))


def norm(values):
    return [("nan" if isinstance(v, float) and math.isnan(v) else (type(v), v)) for v in values]


def by_next(cls, src, bars=None, **scalars):
    bars = bars or [flat_bar() for _ in src]
    ctx = ctx_over(bars)
    ind = cls(ctx)
    out = []
    for x in src:
        ctx.next()
        out.append(ind.next(x, **scalars))
    return out


def by_collect(cls, src, bars=None, **scalars):
    bars = bars or [flat_bar() for _ in src]
    return cls(ctx_over(bars)).collect(src, **scalars)


def run(cls, src, bars=None, **scalars):
    """Both ways of stepping must agree; returns the collected list."""
    stepped = by_next(cls, src, bars, **scalars)
    collected = by_collect(cls, src, bars, **scalars)
    assert norm(stepped) == norm(collected)
    return collected


def ref_wma(src, n):
    """The weighted average at every step, newest weighing n * n, in the order of the sums."""
    out = []
    for i in range(len(src)):
        if n <= 0 or i + 1 < n:
            out.append(NaN)
            continue
        norm_, total = 0.0, 0.0
        for j in range(n):
            w = float((n - j) * n)
            norm_ = norm_ + w
            total = total + w * src[i - j]
        out.append(total / norm_)
    return out


WMA_CLASSES = [
    (_lib.Incr_fn_wma_1f72e3, "_5004_length"),
    (_lib.Incr_fn_lwma_ce8f3d, "_5007_length"),
]

WMA_CASES = [
    ("three", [1.0, 2.0, 3.0], 3, [NaN, NaN, (9.0 * 3 + 6.0 * 2 + 3.0 * 1) / 18.0]),
    ("length one is the input", [4.0, -2.5, NaN, 7.0], 1, [4.0, -2.5, NaN, 7.0]),
    ("length zero", [1.0, 2.0, 3.0], 0, [NaN, NaN, NaN]),
    ("negative length", [1.0, 2.0, 3.0], -2, [NaN, NaN, NaN]),
    ("huge length", [1.0, 2.0, 3.0], 2**63 - 1, [NaN, NaN, NaN]),
    ("most negative length", [1.0, 2.0, 3.0], -(2**63), [NaN, NaN, NaN]),
    (
        "NaN stays in the window for n bars",
        [1.0, NaN, 3.0, 4.0, 5.0],
        2,
        [NaN, NaN, NaN, (4.0 * 4 + 2.0 * 3) / 6.0, (4.0 * 5 + 2.0 * 4) / 6.0],
    ),
]


@pytest.mark.parametrize("cls,length_name", WMA_CLASSES)
@pytest.mark.parametrize("src,n,expected", [c[1:] for c in WMA_CASES], ids=[c[0] for c in WMA_CASES])
def test_wma_cases(cls, length_name, src, n, expected):
    assert norm(run(cls, src, **{length_name: n})) == norm(expected)


@pytest.mark.parametrize("cls,length_name", WMA_CLASSES)
def test_wma_default_length_is_14(cls, length_name):
    src = [float((i * 7) % 11) for i in range(30)]
    expected = ref_wma(src, 14)
    assert norm(run(cls, src)) == norm(expected)
    assert norm(run(cls, src, **{length_name: None})) == norm(expected)
    assert norm(run(cls, src, **{length_name: 14})) == norm(expected)


def test_wma_omitted_source_is_nan():
    ctx = ctx_over([flat_bar() for _ in range(3)])
    assert norm(_lib.Incr_fn_wma_1f72e3(ctx).collect(_5004_length=1)) == norm([NaN] * 3)


def ref_hma(src, n):
    half = ref_wma(src, n // 2)
    full = ref_wma(src, n)
    raw = [(a + a) - b for a, b in zip(half, full)]
    return ref_wma(raw, int(math.sqrt(n)))


HMA = _lib.Incr_fn_hma_64a46f


@pytest.mark.parametrize("n", [4, 9, 14])
def test_hma_follows_the_weighted_averages(n):
    src = [float((i * 5) % 13) - 3.0 for i in range(40)]
    expected = ref_hma(src, n)
    got = run(HMA, src, _5010_length=n)
    assert norm(got) == norm(expected)
    first = n + int(math.sqrt(n)) - 1  # first number, counting steps from 1
    assert all(math.isnan(v) for v in got[: first - 1]) and not math.isnan(got[first - 1])


def test_hma_length_four_first_number_at_step_five():
    got = run(HMA, [1.0, 2.0, 3.0, 4.0, 5.0], _5010_length=4)
    assert norm(got[:4]) == norm([NaN] * 4)
    assert got[4] == ref_hma([1.0, 2.0, 3.0, 4.0, 5.0], 4)[4]


@pytest.mark.parametrize("n", [0, 1])
def test_hma_short_lengths_are_nan(n):
    assert norm(run(HMA, [1.0, 2.0, 3.0, 4.0, 5.0], _5010_length=n)) == norm([NaN] * 5)


def test_hma_default_length_is_14():
    src = [float(i % 6) for i in range(30)]
    assert norm(run(HMA, src)) == norm(ref_hma(src, 14))


@pytest.mark.parametrize("n", [-1, -(2**63)])
def test_hma_negative_length_fails_before_anything_changes(n):
    src = [1.0, 2.0, 4.0, 8.0, 16.0]
    ctx = ctx_over([flat_bar() for _ in src])
    ind = HMA(ctx)
    with pytest.raises(ValueError):
        ind.collect(src, _5010_length=n)
    assert ctx.is_initialized is False and ctx.bar_index == 0
    ctx.next()
    with pytest.raises(ValueError):
        ind.next(1.0, _5010_length=n)
    # Had the failed step recorded its input, the next step's wma(2) would find two values.
    fresh_ctx = ctx_over([flat_bar() for _ in src])
    fresh_ctx.next()
    expected = HMA(fresh_ctx).collect(src, _5010_length=2)
    assert math.isnan(expected[0])
    assert norm(ind.collect(src, _5010_length=2)) == norm(expected)


def test_hma_huge_length_does_not_hang():
    assert norm(run(HMA, [1.0, 2.0, 3.0], _5010_length=2**63 - 1)) == norm([NaN] * 3)


VWMA = _lib.Incr_fn_vwma_52a80c


def ieee_div(a, b):
    """Division with IEEE results for a zero divisor, which Python's / refuses."""
    if b == 0.0:
        if math.isnan(a) or a == 0.0:
            return NaN
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


def ref_vwma(src, volumes, n):
    """Two running sums (entering input added, leaving one removed), each mean divided by n first."""
    pv = [p * v for p, v in zip(src, volumes)]
    out = []
    sums = [[0.0, 0], [0.0, 0]]  # sum, count of non-NaN inputs
    for i in range(len(src)):
        means = []
        for s, x in zip(sums, (pv, volumes)):
            x0 = x[i]
            leaving = x[i - n] if 0 <= n <= i else NaN
            if not math.isnan(x0):
                s[1] += 1
            if not math.isnan(s[0]):
                s[0] = (s[0] + (0.0 if math.isnan(x0) else x0)) - (0.0 if math.isnan(leaving) else leaving)
            means.append(NaN if s[1] < n else s[0] / float(n))
        out.append(ieee_div(means[0], means[1]))
    return out


VWMA_CASES = [
    ("unit volume", [1.0, 2.0, 3.0, 4.0, 5.0], [1.0] * 5, 3),
    ("weighted", [10.0, 11.0, 12.0, 13.0], [1.0, 3.0, 2.0, 4.0], 2),
    ("NaN volume after warm-up counts as 0", [10.0, 11.0, 12.0, 13.0, 14.0], [1.0, 2.0, NaN, 4.0, 5.0], 2),
    ("NaN volume during warm-up delays", [10.0, 11.0, 12.0, 13.0], [NaN, 2.0, 3.0, 4.0], 2),
    ("zero volume", [10.0, 11.0, 12.0], [0.0, 0.0, 0.0], 2),
]


@pytest.mark.parametrize("src,volumes,n", [c[1:] for c in VWMA_CASES], ids=[c[0] for c in VWMA_CASES])
def test_vwma_cases(src, volumes, n):
    bars = [flat_bar(v) for v in volumes]
    assert norm(run(VWMA, src, bars, _5013_length=n)) == norm(ref_vwma(src, volumes, n))


def test_vwma_with_unit_volume_equals_sma():
    src = [float((i * 3) % 7) for i in range(25)]
    bars = [flat_bar() for _ in src]
    sma = by_collect(_lib.Incr_fn_sma_a116cc, src, bars)
    assert norm(run(VWMA, src, bars)) == norm(sma)


def test_vwma_default_length_is_14():
    src = [float(i % 5) + 1.0 for i in range(20)]
    volumes = [float(i % 3) + 1.0 for i in range(20)]
    bars = [flat_bar(v) for v in volumes]
    assert norm(run(VWMA, src, bars, _5013_length=None)) == norm(ref_vwma(src, volumes, 14))
