"""Highest and lowest: highestbars, lowestbars, highest, lowest."""
import math

import pytest

import _lib
from indicator_refs import NaN, RefSearch, flat_ctx, norm, run_flat

HIGHESTBARS = _lib.Incr_fn_highestbars_e727ec
LOWESTBARS = _lib.Incr_fn_lowestbars_1bbdae
HIGHEST = _lib.Incr_fn_highest_598164
LOWEST = _lib.Incr_fn_lowest_0d3a0e
LENGTH = {HIGHESTBARS: "_4981_length", LOWESTBARS: "_4984_length", HIGHEST: "_4987_length", LOWEST: "_4990_length"}


def run(cls, src, n="default"):
    scalars = {} if n == "default" else {LENGTH[cls]: n}
    return run_flat(cls, src, **scalars)


def ref_search(src, n, higher):
    search = RefSearch(higher)
    return [search.offset(src[: i + 1], n) for i in range(len(src))]


def values_at(src, offsets):
    return [NaN if o is None else src[i + o] for i, o in enumerate(offsets)]


CASES = [
    ("ties go to the oldest", [1.0, 3.0, 3.0, 2.0], 4),
    ("NaN is skipped", [5.0, NaN, 4.0], 3),
    ("NaN current value", [5.0, 6.0, NaN], 3),
    ("length one", [2.0, 1.0, 3.0], 1),
    ("length zero", [1.0, 3.0, 3.0, 2.0, 4.0], 0),
    ("negative length", [4.0, 3.0, 5.0, 5.0], -3),
    ("most negative length", [4.0, 3.0, 5.0], -(2**63)),
    ("huge length", [4.0, 3.0, 5.0], 2**63 - 1),
    ("sliding window", [float((i * 7) % 10) for i in range(25)], 5),
]


@pytest.mark.parametrize("src,n", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_searches(src, n):
    hb, lb = ref_search(src, n, True), ref_search(src, n, False)
    assert norm(run(HIGHESTBARS, src, n)) == norm(hb)
    assert norm(run(LOWESTBARS, src, n)) == norm(lb)
    assert norm(run(HIGHEST, src, n)) == norm(values_at(src, hb))
    assert norm(run(LOWEST, src, n)) == norm(values_at(src, lb))


def test_tie_and_nan_values_of_the_spec():
    assert run(HIGHESTBARS, [1.0, 3.0, 3.0, 2.0], 4)[3] == -2
    assert run(HIGHEST, [1.0, 3.0, 3.0, 2.0], 4)[3] == 3.0
    assert run(LOWESTBARS, [1.0, 3.0, 3.0, 2.0], 4)[3] == -3
    assert run(LOWEST, [1.0, 3.0, 3.0, 2.0], 4)[3] == 1.0
    assert run(HIGHESTBARS, [5.0, NaN, 4.0], 3)[2] == -2
    assert run(HIGHEST, [5.0, NaN, 4.0], 3)[2] == 5.0
    assert run(HIGHESTBARS, [5.0, 6.0, NaN], 3)[2] == 0
    assert math.isnan(run(LOWEST, [5.0, 6.0, NaN], 3)[2])


@pytest.mark.parametrize("n", ["default", None, 14])
def test_default_length_is_14(n):
    src = [float(i % 4) for i in range(16)]
    got = run(HIGHESTBARS, src, n)
    assert got[:13] == [None] * 13
    assert got[13:] == ref_search(src, 14, True)[13:]
    assert norm(run(HIGHEST, src, n)[:13]) == norm([NaN] * 13)


def test_length_zero_compares_with_the_previous_value():
    src = [2.0, 1.0, 1.0, 3.0]
    assert run(HIGHESTBARS, src, 0) == [0, -1, 0, 0]
    assert run(LOWESTBARS, src, 0) == [0, 0, 0, -1]


def test_a_longer_length_later_searches_the_recorded_history():
    src = [float(i) for i in range(30)]
    src[2] = 100.0
    ctx = flat_ctx(30)
    ind = HIGHESTBARS(ctx)
    for x in src[:20]:
        ctx.next()
        ind.next(x, _4981_length=14)
    ctx.next()
    assert ind.next(src[20], _4981_length=30) is None  # 21 calls, below 30
    assert ind.collect(src, _4981_length=30)[-1] == -(29 - 2)


def test_collect_without_source():
    assert HIGHESTBARS(flat_ctx(16)).collect() == [None] * 13 + [0, 0, 0]
    assert norm(HIGHEST(flat_ctx(16)).collect()) == norm([NaN] * 16)
