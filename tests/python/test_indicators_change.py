"""Change and accumulation: change, cum, roc."""
import math

import pytest

import _lib
from indicator_refs import NaN, flat_ctx, norm, run_flat

CHANGE_CASES = [
    ("worked example", [1.0, 4.0, NaN, 10.0], [NaN, 3.0, NaN, NaN]),
    ("falls and rises", [5.0, 2.5, 2.5, -1.0], [NaN, 2.5 - 5.0, 0.0, -1.0 - 2.5]),
    ("infinite", [1.0, math.inf, math.inf], [NaN, math.inf, NaN]),
]


@pytest.mark.parametrize("src,expected", [c[1:] for c in CHANGE_CASES], ids=[c[0] for c in CHANGE_CASES])
def test_change(src, expected):
    assert norm(run_flat(_lib.Incr_fn_change_0e0bb9, src)) == norm(expected)


ROC = _lib.Incr_fn_roc_76cd15

ROC_CASES = [
    ("length two", [10.0, 11.0, 12.0, 6.0], 2, [NaN, NaN, (100.0 * (12.0 - 10.0)) / 10.0, (100.0 * (6.0 - 11.0)) / 11.0]),
    ("length zero", [5.0, 0.0, -3.0], 0, [0.0, NaN, 0.0]),
    ("zero in the past", [0.0, 3.0, 0.0], 1, [NaN, math.inf, (100.0 * (0.0 - 3.0)) / 3.0]),
    ("NaN input", [2.0, NaN, 4.0, 5.0], 1, [NaN, NaN, NaN, (100.0 * (5.0 - 4.0)) / 4.0]),
    ("negative length", [1.0, 2.0, 3.0], -1, [NaN, NaN, NaN]),
    ("most negative length", [1.0, 2.0, 3.0], -(2**63), [NaN, NaN, NaN]),
    ("huge length", [1.0, 2.0, 3.0], 2**63 - 1, [NaN, NaN, NaN]),
]


@pytest.mark.parametrize("src,n,expected", [c[1:] for c in ROC_CASES], ids=[c[0] for c in ROC_CASES])
def test_roc(src, n, expected):
    assert norm(run_flat(ROC, src, _4969_length=n)) == norm(expected)


@pytest.mark.parametrize("length", [{}, {"_4969_length": None}])
def test_roc_default_length_is_14(length):
    src = [float(i * i + 1) for i in range(17)]
    expected = [NaN] * 14 + [(100.0 * (src[i] - src[i - 14])) / src[i - 14] for i in range(14, 17)]
    assert norm(run_flat(ROC, src, **length)) == norm(expected)


CUM = _lib.Incr_fn_cum_c15799

CUM_CASES = [
    ("NaN restarts the total", [1.0, 2.0, NaN, 4.0, 5.0], [1.0, 3.0, NaN, 4.0, 9.0]),
    ("fractions in order", [0.1, 0.2, 0.3], [0.1, 0.1 + 0.2, (0.1 + 0.2) + 0.3]),
    ("leading NaN", [NaN, NaN, 2.0], [NaN, NaN, 2.0]),
]


@pytest.mark.parametrize("src,expected", [c[1:] for c in CUM_CASES], ids=[c[0] for c in CUM_CASES])
def test_cum(src, expected):
    assert norm(run_flat(CUM, src)) == norm(expected)


@pytest.mark.parametrize("cls", [CUM, _lib.Incr_fn_change_0e0bb9, ROC])
def test_without_a_source_every_step_is_nan(cls):
    ctx = flat_ctx(4)
    ind = cls(ctx)
    ctx.next()
    assert math.isnan(ind.next())
    assert norm(ind.collect()) == norm([NaN] * 3)
