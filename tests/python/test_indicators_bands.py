"""Bollinger bands, band width, %B and the commodity channel index."""
import math

import pytest

import _lib
from indicator_refs import HUGE, MOST_NEGATIVE, NaN, INF, RefSum, col, div, norm, ref_dev, ref_stdev, run, wave_rows

BANDS = _lib.Incr_fn_bollinger_bands_30e557
WIDTH = _lib.Incr_fn_bollinger_bands_width_077f67
PCT_B = _lib.Incr_fn_bollinger_bands_pct_b_122e55
CCI = _lib.Incr_fn_cci_1931a7

WAVE = col(wave_rows(45), "c")
SINE = [100.0 + 10.0 * math.sin(i * 0.7) for i in range(45)]


def flat_rows(count):
    return [(1.0, 1.0, 1.0, 1.0, 1.0)] * count


def ref_band_steps(src, n, mult):
    basis_sum, deviation_sum, out = RefSum(), RefSum(), []
    for i in range(len(src)):
        hist = src[: i + 1]
        basis_sum.update(hist, n)
        basis = basis_sum.mean(n)
        spread = mult * ref_stdev(deviation_sum, hist, n)
        out.append((basis, basis + spread, basis - spread))
    return out


def ref_bands(src, n, mult):
    return [(upper, lower) for _, upper, lower in ref_band_steps(src, n, mult)]


def ref_width(src, n, mult):
    return [div(upper - lower, basis) * 100.0 for basis, upper, lower in ref_band_steps(src, n, mult)]


def ref_pct_b(src, n, mult):
    return [div(x - lower, upper - lower) for x, (_, upper, lower) in zip(src, ref_band_steps(src, n, mult))]


def ref_cci(src, n):
    mean_sum, deviation_sum, out = RefSum(), RefSum(), []
    for i in range(len(src)):
        hist = src[: i + 1]
        mean_sum.update(hist, n)
        d = ref_dev(deviation_sum, hist, n)
        out.append(div(hist[-1] - mean_sum.mean(n), 0.015 * d))
    return out


BOLLINGER = {
    "bands": (BANDS, ("_5063_src", "_5064_length", "_5065_mult"), ref_bands),
    "width": (WIDTH, ("_5054_src", "_5055_length", "_5056_mult"), ref_width),
    "pct_b": (PCT_B, ("_5045_src", "_5046_length", "_5047_mult"), ref_pct_b),
}

WITH_NAN = WAVE[:12] + [NaN] + WAVE[12:]
BAND_CASES = [
    ("default", WAVE, None, None),
    ("length 5, mult 1.5", WAVE, 5, 1.5),
    ("sine, length 7, mult 2.5", SINE, 7, 2.5),
    ("length 1", WAVE[:10], 1, 2.0),
    ("mult 0", WAVE, 4, 0.0),
    ("negative mult", WAVE, 4, -1.0),
    ("NaN input", WITH_NAN, 4, None),
    ("length 0", WAVE[:10], 0, None),
    ("negative length", WAVE[:10], -3, None),
    ("huge length", WAVE[:10], HUGE, None),
    ("most negative length", WAVE[:10], MOST_NEGATIVE, None),
]


@pytest.mark.parametrize("kind", list(BOLLINGER))
@pytest.mark.parametrize("src,n,mult", [c[1:] for c in BAND_CASES], ids=[c[0] for c in BAND_CASES])
def test_bollinger(kind, src, n, mult):
    cls, (_, length_name, mult_name), ref = BOLLINGER[kind]
    scalars = {k: v for k, v in ((length_name, n), (mult_name, mult)) if v is not None}
    got = run(cls, flat_rows(len(src)), src, **scalars)
    assert norm(got) == norm(ref(src, 20 if n is None else n, 2.0 if mult is None else mult))


def test_bollinger_none_selects_the_defaults():
    src = WAVE[:25]
    for cls, (_, length_name, mult_name), _ in BOLLINGER.values():
        explicit = run(cls, flat_rows(25), src, **{length_name: 20, mult_name: 2.0})
        assert norm(run(cls, flat_rows(25), src, **{length_name: None, mult_name: None})) == norm(explicit)
        assert norm(run(cls, flat_rows(25), src)) == norm(explicit)


def test_bollinger_four_inputs():
    src = [1.0, 2.0, 3.0, 4.0]
    spread = 2.0 * math.sqrt(1.25)
    upper, lower = 2.5 + spread, 2.5 - spread
    bands = run(BANDS, flat_rows(4), src, _5064_length=4, _5065_mult=2.0)
    assert norm(bands) == norm([(NaN, NaN)] * 3 + [(upper, lower)])
    width = run(WIDTH, flat_rows(4), src, _5055_length=4)
    assert norm(width) == norm([NaN] * 3 + [((upper - lower) / 2.5) * 100.0])
    pct_b = run(PCT_B, flat_rows(4), src, _5046_length=4)
    assert norm(pct_b) == norm([NaN] * 3 + [(4.0 - lower) / (upper - lower)])
    assert pct_b[3] == pytest.approx((1.5 + spread) / (2 * spread), rel=1e-15)


@pytest.mark.parametrize("value", [1, 3, -7])
def test_bollinger_constant_input(value):
    src = [float(value)] * 8
    assert norm(run(BANDS, flat_rows(8), src, _5064_length=4)[3:]) == norm([(float(value),) * 2] * 5)
    assert norm(run(WIDTH, flat_rows(8), src, _5055_length=4)[3:]) == norm([0.0] * 5)
    assert norm(run(PCT_B, flat_rows(8), src, _5046_length=4)[3:]) == norm([NaN] * 5)


def test_bollinger_width_of_a_zero_basis_is_infinite():
    src = [-1.0, 1.0, -1.0, 1.0]
    assert norm(run(WIDTH, flat_rows(4), src, _5055_length=2)) == norm([NaN, INF, INF, INF])


# --- commodity channel index ---


@pytest.mark.parametrize(
    "src,n",
    [
        (WAVE, None),
        (WAVE, 5),
        (SINE, 7),
        (WAVE, 1),
        (WITH_NAN, 4),
        (WAVE[:10], 0),
        (WAVE[:10], -2),
        (WAVE[:10], HUGE),
        (WAVE[:10], MOST_NEGATIVE),
    ],
    ids=["default", "5", "sine", "1", "NaN input", "0", "negative", "huge", "most negative"],
)
def test_cci(src, n):
    scalars = {} if n is None else {"_5026_length": n}
    assert norm(run(CCI, flat_rows(len(src)), src, **scalars)) == norm(ref_cci(src, 14 if n is None else n))


def test_cci_four_inputs():
    assert norm(run(CCI, flat_rows(4), [1.0, 2.0, 3.0, 4.0], _5026_length=4)) == norm([NaN] * 3 + [100.0])


def test_cci_constant_input_is_nan():
    assert norm(run(CCI, flat_rows(20), [1.0] * 20)) == norm([NaN] * 20)


def test_cci_none_selects_14():
    src = WAVE[:20]
    assert norm(run(CCI, flat_rows(20), src, _5026_length=None)) == norm(run(CCI, flat_rows(20), src, _5026_length=14))
