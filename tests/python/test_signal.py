"""Signals: static constructors, labels, and copies taken by the backtest."""
import math
import threading

import pytest

import kelvane_core as kc
from backtest_bars import backtest, rising


@pytest.mark.parametrize("make", [
    lambda: kc.Signal.Hold(),
    lambda: kc.Signal.Size(1.5),
    lambda: kc.Signal.Equity_pct(0.5),
    lambda: kc.Signal.Close_all(),
    lambda: kc.Signal.Long(),
    lambda: kc.Signal.Short(),
])
def test_constructors_make_unlabelled_signals(make):
    s = make()
    assert isinstance(s, kc.Signal)
    assert s.id is None and s.comment is None


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, 0, True, 10**3])
def test_values_are_not_validated(value):
    kc.Signal.Size(value)
    kc.Signal.Equity_pct(value)


@pytest.mark.parametrize("bad", [None, "1", [1.0]])
def test_size_refuses_non_numbers_naming_the_argument(bad):
    with pytest.raises(TypeError, match="^argument 'size': "):
        kc.Signal.Size(bad)
    with pytest.raises(TypeError, match="^argument 'equity_pct': "):
        kc.Signal.Equity_pct(bad)


def test_keyword_argument():
    kc.Signal.Size(size=2.0)
    with pytest.raises(TypeError):
        kc.Signal.Size(qty=2.0)


def test_no_constructor():
    with pytest.raises(TypeError, match="^No constructor defined for Signal$"):
        kc.Signal()


def test_each_call_makes_a_new_object():
    a, b = kc.Signal.Long(), kc.Signal.Long()
    assert a is not b
    assert a != b  # equality is identity


@pytest.mark.parametrize("field", ["id", "comment"])
def test_labels_read_back_and_clear(field):
    s = kc.Signal.Hold()
    setattr(s, field, "a")
    assert getattr(s, field) == "a"
    setattr(s, field, "")
    assert getattr(s, field) == ""
    setattr(s, field, None)
    assert getattr(s, field) is None


@pytest.mark.parametrize("field", ["id", "comment"])
def test_label_of_wrong_type_is_refused(field):
    s = kc.Signal.Hold()
    s.id = "keep"
    with pytest.raises(TypeError, match=f"^argument '{field}': "):
        setattr(s, field, 5)
    assert s.id == "keep"


@pytest.mark.parametrize("field", ["id", "comment"])
def test_labels_cannot_be_deleted(field):
    s = kc.Signal.Hold()
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(s, field)


def test_kind_and_value_are_not_readable():
    s = kc.Signal.Size(1.0)
    assert not hasattr(s, "kind") and not hasattr(s, "value") and not hasattr(s, "size")


def test_labels_reach_no_trade():
    bt = backtest(rising(4))
    s = kc.Signal.Size(1.0)
    s.id, s.comment = "entry-label", "note"
    bt.signal(s)
    next(bt)
    s2 = kc.Signal.Size(-1.0)
    s2.id = "exit-label"
    bt.signal(s2)
    next(bt)
    (t,) = bt.closed_trades
    assert t.entry.id is None and t.exit.id is None
    assert t.entry.comment is None and t.exit.comment is None


def test_usable_from_another_thread():
    s = kc.Signal.Size(1.0)
    out = []

    def work():
        s.id = "x"
        out.append((s.id, kc.Signal.Long().comment))

    th = threading.Thread(target=work)
    th.start()
    th.join()
    assert out == [("x", None)]
