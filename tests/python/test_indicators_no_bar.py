"""A step with no bar under the cursor fails before anything changes, whatever built-in series the indicator
reads (none, a few bars back, or whole histories): the same IndexError for every class, and a later step on a
bar computes what a fresh object computes."""
import inspect

import pytest

import _lib
from indicator_refs import norm
from kelvane_core import Ctx, Ohlcv, OhlcvBar

CLASSES = _lib.__all__[1:]
BARS = [OhlcvBar(open=1.0 + i, high=3.0 + i, low=0.5 + i, close=2.0 + i, volume=10.0 + i) for i in range(3)]


def inputs(cls):
    """Positional inputs for one next: 1.5 for every series and the plain float, True for the condition."""
    names = list(inspect.signature(cls.next).parameters)
    return [True if n.endswith("condition") else 1.5 for n in names if n.endswith(("src", "source1", "source2",
                                                                                  "condition", "factor"))]


def steps(ind, ctx, count, args):
    out = []
    for _ in range(count):
        out.append(ind.next(*args))
        ctx.next()
    return out


@pytest.mark.parametrize("name", CLASSES)
def test_a_step_without_a_bar_fails_and_leaves_no_trace(name):
    cls = getattr(_lib, name)
    args = inputs(cls)
    store = Ohlcv.from_bars([])
    ctx = Ctx(store)
    ind = cls(ctx)
    for _ in range(2):
        with pytest.raises(IndexError, match=r"^No bar at index 0$"):
            ind.next(*args)
    store.push_many(BARS)
    fresh_ctx = Ctx(Ohlcv.from_bars(BARS))
    assert norm(steps(ind, ctx, 3, args)) == norm(steps(cls(fresh_ctx), fresh_ctx, 3, args))
