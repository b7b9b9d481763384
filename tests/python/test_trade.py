"""Trades, trade events and trade directions as Python sees them."""
import threading

import numpy as np
import pytest

import kelvane_core as kc
from backtest_bars import backtest, rising

TD = kc.TradeDirection


@pytest.fixture
def trades():
    """One closed long trade of 2 (bars 1 to 2) and one open short of -2.5 (from bar 3)."""
    bt = backtest(rising(5))
    bt.signal_dict({0: kc.Signal.Size(2), 1: kc.Signal.Size(-2), 2: kc.Signal.Size(-2.5)})
    (closed,) = bt.closed_trades
    (opened,) = bt.open_trades
    return closed, opened


@pytest.mark.parametrize("cls", [kc.Trade, kc.TradeEvent, kc.TradeDirection])
def test_no_constructor(cls):
    with pytest.raises(TypeError, match=f"^No constructor defined for {cls.__name__}$"):
        cls()


def test_closed_trade_fields(trades):
    closed, _ = trades
    assert closed.size == 2.0
    assert closed.pnl == (120.0 - 110.0) * 2.0
    assert closed.is_closed and not closed.is_active
    assert closed.direction == TD.Long
    assert (closed.entry.order_bar_index, closed.entry.fill_bar_index, closed.entry.price) == (0, 1, 110.0)
    assert (closed.exit.order_bar_index, closed.exit.fill_bar_index, closed.exit.price) == (1, 2, 120.0)


def test_open_short_trade(trades):
    _, opened = trades
    assert opened.size == -2.5
    assert opened.direction == TD.Short and opened.direction == -1
    assert int(opened.direction) == -1
    assert opened.is_active and not opened.is_closed
    assert opened.exit is None
    assert opened.pnl == (145.0 - 130.0) * -2.5


def test_open_trade_dict(trades):
    _, opened = trades
    d = opened.to_dict()
    assert list(d) == ["size", "pnl", "entry", "exit"]
    assert d["exit"] is None
    assert list(d["entry"]) == ["id", "order_bar_index", "fill_bar_index", "price", "comment"]
    assert d["entry"] == {"id": None, "order_bar_index": 2, "fill_bar_index": 3, "price": 130.0, "comment": None}


def test_closed_trade_dict(trades):
    closed, _ = trades
    d = closed.to_dict()
    assert d["size"] == 2.0 and d["pnl"] == 20.0
    assert d["exit"] == closed.exit.to_dict()


def test_events_are_fresh_copies(trades):
    closed, _ = trades
    a, b = closed.entry, closed.entry
    assert a is not b
    assert a.to_dict() == b.to_dict()


def test_everything_is_read_only(trades):
    closed, _ = trades
    for obj, name, value in [(closed, "size", 1.0), (closed, "pnl", 0.0), (closed.entry, "price", 1.0),
                             (closed.entry, "id", "x")]:
        with pytest.raises(AttributeError):
            setattr(obj, name, value)


def test_size_doc():
    assert kc.Trade.size.__doc__ == (
        "the direction and the number of contracts traded in the closed trade. If the value is > 0, the market "
        "position was long. If the value is < 0, the market position was short.")


def test_direction_members_are_singletons(trades):
    closed, _ = trades
    assert TD.Long is TD.Long
    assert closed.direction is not TD.Long
    assert closed.direction == TD.Long


@pytest.mark.parametrize("direction, other, equal", [
    (TD.Long, TD.Long, True),
    (TD.Long, TD.Short, False),
    (TD.Long, 1, True),
    (TD.Long, True, True),
    (TD.Short, -1, True),
    (TD.Short, 1, False),
    (TD.Long, np.int64(1), True),
    (TD.Short, np.int8(-1), True),
    (TD.Long, 1.0, False),
    (TD.Long, "Long", False),
    (TD.Long, None, False),
    (TD.Long, 2**70, False),
])
def test_equality(direction, other, equal):
    assert (direction == other) is equal
    assert (direction != other) is (not equal)


@pytest.mark.parametrize("op", ["<", "<=", ">", ">="])
def test_no_ordering(op):
    with pytest.raises(TypeError):
        eval(f"TD.Long {op} TD.Short")


def test_not_hashable():
    with pytest.raises(TypeError):
        hash(TD.Long)


@pytest.mark.parametrize("direction, text, value", [(TD.Long, "TradeDirection.Long", 1),
                                                    (TD.Short, "TradeDirection.Short", -1)])
def test_text_and_int(direction, text, value):
    assert repr(direction) == str(direction) == text
    assert int(direction) == value


def test_members_cannot_be_replaced():
    with pytest.raises(TypeError):
        TD.Long = TD.Short
    assert int(TD.Long) == 1


def test_trades_are_not_thread_bound(trades):
    closed, _ = trades
    out = []
    th = threading.Thread(target=lambda: out.append((closed.size, closed.entry.price, int(closed.direction))))
    th.start()
    th.join()
    assert out == [(2.0, 110.0, 1)]
