"""Crossings and bar counting: crossover, crossunder, cross, barssince."""
import math

import numpy as np
import pytest

import _lib
from indicator_refs import NaN, flat_ctx, norm, run_flat

CROSSOVER = _lib.Incr_fn_crossover_6b13f4
CROSSUNDER = _lib.Incr_fn_crossunder_2512e6
CROSS = _lib.Incr_fn_cross_6cac35
BARSSINCE = _lib.Incr_fn_barssince_9ddc0d


def ref_cross(a, b):
    """Expected (crossover, crossunder, cross) per bar, with Python's NaN comparisons (all false)."""
    out = []
    for i in range(len(a)):
        a0, b0 = a[i], b[i]
        a1, b1 = (a[i - 1], b[i - 1]) if i else (NaN, NaN)
        if math.isnan(a0) or math.isnan(b0):
            out.append((None, None, None))
        else:
            out.append(
                (a0 > b0 and a1 <= b1, a0 < b0 and a1 >= b1, (a0 > b0 and a1 < b1) or (a0 < b0 and a1 > b1))
            )
    return out


CROSS_CASES = [
    ("first bar has no previous", [2.0, 1.0, 3.0], [1.0, 2.0, 2.0]),
    ("over from equality", [1.0, 1.0], [1.0, 0.5]),
    ("under from equality", [1.0, 0.5], [1.0, 1.0]),
    ("strict over", [0.0, 2.0], [1.0, 1.0]),
    ("strict under", [2.0, 0.0], [1.0, 1.0]),
    ("NaN now and one bar back", [1.0, NaN, 3.0, 0.0], [2.0, 2.0, 2.0, NaN]),
    ("equal now", [1.0, 2.0, 2.0], [2.0, 1.0, 2.0]),
    ("infinities", [-math.inf, math.inf], [0.0, 0.0]),
]


@pytest.mark.parametrize("a,b", [c[1:] for c in CROSS_CASES], ids=[c[0] for c in CROSS_CASES])
def test_crossings(a, b):
    expected = ref_cross(a, b)
    for k, cls in enumerate((CROSSOVER, CROSSUNDER, CROSS)):
        assert norm(run_flat(cls, a, b)) == norm([e[k] for e in expected]), cls.__name__


def test_crossings_of_the_spec():
    assert run_flat(CROSSOVER, [2.0, 1.0, 3.0], [1.0, 2.0, 2.0]) == [False, False, True]
    assert run_flat(CROSSOVER, [1.0, 1.0], [1.0, 0.5])[1] is True
    assert run_flat(CROSS, [1.0, 1.0], [1.0, 0.5])[1] is False
    assert run_flat(CROSSUNDER, [1.0, 0.5], [1.0, 1.0])[1] is True
    assert run_flat(CROSS, [1.0, 0.5], [1.0, 1.0])[1] is False


@pytest.mark.parametrize("cls", [CROSSOVER, CROSSUNDER, CROSS])
def test_left_out_sources_give_none(cls):
    ctx = flat_ctx(3)
    ind = cls(ctx)
    ctx.next()
    assert ind.next() is None
    assert ind.next(1.0) is None
    assert cls(flat_ctx(3)).collect([1.0, 2.0]) == [None, None, None]


BARSSINCE_CASES = [
    ("worked example", [False, False, True, None, False, True], [1, 2, 0, 1, 2, 0]),
    ("true from the start", [True, True, False], [0, 0, 1]),
    ("never true", [None, False, None], [1, 2, 3]),
    ("numpy booleans", [np.True_, np.False_, np.False_], [0, 1, 2]),
]


@pytest.mark.parametrize("conditions,expected", [c[1:] for c in BARSSINCE_CASES], ids=[c[0] for c in BARSSINCE_CASES])
def test_barssince(conditions, expected):
    assert norm(run_flat(BARSSINCE, conditions)) == norm(expected)


def test_barssince_without_a_condition_counts_steps():
    assert BARSSINCE(flat_ctx(5)).collect() == [1, 2, 3, 4, 5]
    ctx = flat_ctx(2)
    ind = BARSSINCE(ctx)
    ctx.next()
    assert ind.next() == 1 and ind.next(None) == 2


def test_barssince_condition_list_shorter_than_the_bars():
    assert BARSSINCE(flat_ctx(4)).collect([True]) == [0, 1, 2, 3]
