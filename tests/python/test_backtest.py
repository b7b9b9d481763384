"""The backtest engine: construction, stepping, fills, rounding and drivers."""
import gc
import math
import operator
import sys
import threading

import pytest

import _lib
import kelvane_core as kc
from backtest_bars import backtest, check_invariants, ctx_of, rising
from backtest_bars import instrument as sym

S = kc.Signal
NAN = math.nan


def sizes(trades):
    return [t.size for t in trades]


# --- construction ---

def test_defaults():
    bt = kc.Backtest(ctx_of(rising(3)))
    assert bt.initial_capital == 1000.0
    assert bt.process_orders_on_close is False


def test_keywords():
    bt = kc.Backtest(ctx=ctx_of(rising(3)), initial_capital=50, process_orders_on_close=True, debug=True)
    assert bt.initial_capital == 50.0 and bt.process_orders_on_close is True


@pytest.mark.parametrize("kwargs, name", [
    ({"ctx": None}, "ctx"),
    ({"ctx": kc.Ohlcv.from_bars([])}, "ctx"),
    ({"initial_capital": None}, "initial_capital"),
    ({"initial_capital": "1000"}, "initial_capital"),
    ({"process_orders_on_close": None}, "process_orders_on_close"),
    ({"process_orders_on_close": 1}, "process_orders_on_close"),
    ({"debug": None}, "debug"),
])
def test_constructor_refuses_wrong_types_naming_the_parameter(kwargs, name):
    args = {"ctx": ctx_of(rising(3)), **kwargs}
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        kc.Backtest(**args)


@pytest.mark.parametrize("args, name", [
    ((None, None, None, None), "ctx"),
    (("ctx", "1000", 1, 1), "initial_capital"),
    (("ctx", 1000.0, 1, 1), "process_orders_on_close"),
    (("ctx", 1000.0, False, 1), "debug"),
])
def test_constructor_converts_in_parameter_order(args, name):
    args = tuple(ctx_of(rising(3)) if a == "ctx" else a for a in args)
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        kc.Backtest(*args)


def test_ctx_message_names_the_class():
    with pytest.raises(TypeError, match="^argument 'ctx': 'int' object cannot be converted to 'Ctx'$"):
        kc.Backtest(5)


def test_constructor_neither_moves_nor_resets_the_cursor():
    ctx = ctx_of(rising(5))
    ctx.next()
    ctx.next()
    bt = kc.Backtest(ctx)
    assert bt.ctx.bar_index == 1 and bt.ctx.is_initialized
    assert next(bt) == 2


# --- iteration and stepping ---

def test_iteration_visits_every_bar_once():
    bt = backtest(rising(5))
    assert len(bt) == 5
    assert iter(bt) is bt
    assert list(bt) == [0, 1, 2, 3, 4]
    assert len(bt.equity_list) == len(bt.net_equity_list) == 5
    with pytest.raises(StopIteration, match="^No more items$"):
        next(bt)
    assert len(bt) == 5  # the bar count, not the bars left


def test_shared_cursor_moves_the_backtest():
    bt = backtest(rising(5))
    next(bt)
    bt.ctx.next()  # bar 1 is passed over
    assert next(bt) == 2
    assert len(bt.equity_list) == 2


def test_ctx_property_shares_record_and_store():
    bt = backtest(rising(3))
    c = bt.ctx
    assert c is not bt.ctx
    c.ohlcv.push(kc.OhlcvBar(open=1.0, close=1.0))
    assert len(bt) == 4


def test_on_bar_open_twice_appends_twice():
    bt = backtest(rising(3))
    bt.on_bar_open()
    bt.on_bar_open()
    assert bt.equity_list == [1000.0, 1000.0]
    assert bt.ctx.is_initialized is False  # the steps never move the cursor


def test_on_bar_close_in_opening_mode_only_sets_prices():
    bt = backtest(rising(3))
    next(bt)
    bt.signal(S.Size(1))
    bt.on_bar_close()
    assert bt.open_trades == [] and bt.equity_list == [1000.0]
    next(bt)
    assert bt.open_trades[0].entry.price == 110.0


def test_bar_step_without_a_bar_fails_and_appends_nothing():
    bt = kc.Backtest(kc.Ctx())
    with pytest.raises(Exception):
        bt.on_bar_open()
    with pytest.raises(Exception):
        bt.on_bar_close()
    assert bt.equity_list == [] and bt.net_equity_list == []
    with pytest.raises(StopIteration):
        next(bt)


def test_debug_flag_changes_nothing():
    runs = []
    for debug in (False, True):
        bt = backtest(rising(8), debug=debug)
        bt.signal_list([S.Size(1), S.Long(), S.Size(-3), S.Hold(), S.Close_all(), S.Short(), S.Hold(), S.Hold()])
        runs.append((bt.equity_list, [t.to_dict() for t in bt.trades], bt.net_profit))
    assert runs[0] == runs[1]


# --- fill timing ---

def test_signal_fills_at_the_next_open():
    bt = backtest(rising(4))
    for i in bt:
        if i == 1:
            bt.signal(S.Size(2))
    (t,) = bt.open_trades
    assert (t.entry.order_bar_index, t.entry.fill_bar_index, t.entry.price) == (1, 2, 120.0)


def test_signal_fills_at_this_close_in_closing_mode():
    bt = backtest(rising(4), process_orders_on_close=True)
    for i in bt:
        if i == 1:
            bt.signal(S.Size(2))
        bt.on_bar_close()
    (t,) = bt.open_trades
    assert (t.entry.order_bar_index, t.entry.fill_bar_index, t.entry.price) == (1, 1, 115.0)


def test_order_before_the_first_bar_counts_as_placed_on_bar_zero():
    bt = backtest(rising(2))
    bt.signal(S.Size(1))
    next(bt)
    (t,) = bt.open_trades
    assert (t.entry.order_bar_index, t.entry.fill_bar_index) == (0, 0)


def test_equity_between_the_steps_in_closing_mode_is_a_placeholder():
    bt = backtest(rising(3), process_orders_on_close=True)
    next(bt)
    assert math.isnan(bt.equity) and math.isnan(bt.net_equity)
    bt.on_bar_close()
    assert bt.equity == bt.net_equity == 1000.0
    next(bt)
    assert math.isnan(bt.returns_list[-1])


# --- the fill walk through signals ---

@pytest.mark.parametrize("first, second, open_after, closed_after, position", [
    ([2], -2, [], [2], 0),
    ([5], -2, [3], [2], 3),
    ([2], -5, [-3], [2], -3),
    ([1, 2], -2, [1], [1, 1], 1),
    ([1], 1, [1, 1], [], 2),
    ([-3], 1, [-2], [-1], -2),
    ([-1, -1], 3, [1], [-1, -1], 1),
    ([1], 0, [1], [], 1),
])
def test_fill_walk(first, second, open_after, closed_after, position):
    bt = backtest(rising(4))
    next(bt)
    for s in first:
        bt.signal(S.Size(s))
    next(bt)  # fills at 110
    check_invariants(bt)
    bt.signal(S.Size(second))
    next(bt)  # fills at 120
    check_invariants(bt)
    assert sizes(bt.open_trades) == open_after
    assert sizes(bt.closed_trades) == closed_after
    assert bt.position_size == position
    for t in bt.closed_trades:
        assert t.entry.price == 110.0 and t.exit.price == 120.0
        assert t.pnl == (120.0 - 110.0) * t.size
    assert bt.net_profit == sum(t.pnl for t in bt.closed_trades)
    assert bt.open_profit == sum((125.0 - t.entry.price) * t.size for t in bt.open_trades)


def test_partial_close_keeps_the_entry():
    bt = backtest(rising(4))
    bt.signal_list([S.Size(5), S.Size(-2), S.Hold()])
    (open_t,) = bt.open_trades
    (closed_t,) = bt.closed_trades
    assert open_t.size == 3 and closed_t.size == 2
    assert open_t.entry.to_dict() == closed_t.entry.to_dict()
    assert closed_t.exit.price == 120.0


@pytest.mark.parametrize("signal", [S.Size(0), S.Size(-0.0), S.Close_all()])
def test_zero_orders_while_flat_change_nothing(signal):
    bt = backtest(rising(3))
    bt.signal_list([signal, S.Hold()])
    assert bt.trades == [] and bt.position_size == 0.0
    assert bt.equity_list == [1000.0, 1000.0]


def test_close_all_closes_the_whole_position():
    bt = backtest(rising(5))
    bt.signal_list([S.Size(1), S.Size(2), S.Hold(), S.Close_all(), S.Hold()])
    assert bt.open_trades == [] and bt.position_size == 0.0
    assert sizes(bt.closed_trades) == [1, 2]


def test_trade_closed_at_its_entry_price_is_a_loss():
    bt = backtest([(100.0, 100.0)] * 3)
    bt.signal_list([S.Size(1), S.Size(-1), S.Hold()])
    (t,) = bt.closed_trades
    assert t.pnl == 0.0
    assert bt.gross_loss == 0.0 and bt.win_rate == 0.0


def test_strategy_loop_with_an_indicator_on_the_shared_cursor():
    """A moving-average crossover: the indicator and the backtest see one bar."""
    closes = [100, 102, 104, 103, 101, 98, 97, 99, 103, 106, 108, 105, 101, 99, 102]
    prices = [(c - 0.5, float(c)) for c in closes]
    bt = backtest(prices)
    sma_cls = next(getattr(_lib, n) for n in dir(_lib) if n.startswith("Incr_fn_sma_"))
    fast, slow = sma_cls(bt.ctx), sma_cls(bt.ctx)
    seen = []
    for i in bt:
        f, s = fast.next(float(closes[i]), 2), slow.next(float(closes[i]), 4)
        seen.append(i)
        if f == f and s == s:
            bt.signal(S.Long() if f > s else S.Short())
        check_invariants(bt)
    assert seen == list(range(len(closes)))
    assert bt.closed_trades, "the crossover flips at least once"
    for t in bt.trades:
        assert t.entry.fill_bar_index == t.entry.order_bar_index + 1
        assert t.entry.price == prices[t.entry.fill_bar_index][0]
    flips = [t for t in bt.closed_trades]
    assert all(t.exit.fill_bar_index > t.entry.fill_bar_index for t in flips)


# --- rounding ---

@pytest.mark.parametrize("close, min_tick, price", [
    (101.26, 0.5, 101.5),
    (100.25, 0.5, 100.5),
    (-100.25, 0.5, -100.5),
    (101.26, NAN, 101.26),
])
def test_prices_round_to_the_tick(close, min_tick, price):
    bt = backtest([(close, close), (close, close)], sym(min_tick=min_tick))
    bt.signal(S.Size(1))
    next(bt)
    (t,) = bt.open_trades
    assert t.entry.price == price
    assert t.pnl == 0.0  # valued at the rounded close


def test_zero_tick_gives_no_price_and_no_fill():
    bt = backtest([(100.0, 100.0)] * 2, sym(min_tick=0.0))
    bt.signal(S.Size(1))
    next(bt)
    assert bt.open_trades == []


@pytest.mark.parametrize("size, min_qty, opened", [
    (0.25, 0.001, 0.25),
    (5e-7, 0.0, 1e-6),
    (-1.5e-6, 0.0, -1e-6),
    (1e-9, NAN, 1e-9),  # no rounding without min_qty
])
def test_order_sizes_round_to_a_millionth(size, min_qty, opened):
    bt = backtest(rising(2), sym(min_qty=min_qty))
    bt.signal(S.Size(size))
    next(bt)
    assert sizes(bt.open_trades) == [opened]


@pytest.mark.parametrize("size", [-5e-7, 1e-9])
def test_order_sizes_that_round_to_zero_open_nothing(size):
    bt = backtest(rising(2), sym(min_qty=0.0))
    bt.signal(S.Size(size))
    next(bt)
    assert bt.open_trades == []


def test_leftover_below_min_qty_is_dropped():
    bt = backtest(rising(2), sym(min_qty=0.5))
    bt.signal(S.Size(0.3))
    next(bt)
    assert bt.open_trades == [] and bt.position_size == 0.0


# --- Equity_pct sizing and its change filter ---

def test_equity_pct_targets_a_share_of_equity():
    bt = backtest(rising(3))
    next(bt)  # price 105, equity 1000
    bt.signal(S.Equity_pct(0.5))
    next(bt)
    (t,) = bt.open_trades
    assert t.size == 500.0 / 105.0
    assert t.entry.id == "0"


@pytest.mark.parametrize("signals, orders", [
    ([S.Equity_pct(1.0), S.Equity_pct(1.0)], 1),
    ([S.Equity_pct(0.5), S.Equity_pct(0.5 + 1e-6)], 1),
    ([S.Long(), S.Close_all(), S.Long()], 1),  # Close_all does not reset the filter
    ([S.Equity_pct(0.0)], 0),
    ([S.Long(), S.Short()], 2),
])
def test_equity_pct_filter(signals, orders):
    bt = backtest(rising(len(signals) + 1))
    bt.signal_list(signals + [S.Hold()])
    events = [t.entry for t in bt.trades] + [t.exit for t in bt.closed_trades]
    tagged = {e.id for e in events if e is not None and e.id is not None}
    assert len(tagged) == orders


def test_equity_pct_zero_after_size_orders_makes_no_order():
    bt = backtest(rising(3))
    bt.signal_list([S.Size(2), S.Equity_pct(0.0), S.Hold()])
    assert sizes(bt.open_trades) == [2]


def test_equity_pct_below_half_a_contract_makes_no_order():
    bt = backtest(rising(3), sym(min_qty=1.0, price_scale=1.0), initial_capital=40.0)
    bt.signal_list([S.Long(), S.Hold()])
    assert bt.trades == []


@pytest.mark.parametrize("capital, instrument, signals, open_after, tags", [
    # 5% of 1000 at 105 rounds to no contract, yet 0.05 becomes the last value,
    # so the same share on bar 3 makes no order either.
    (1000.0, sym(min_qty=1.0, price_scale=1.0), [S.Equity_pct(0.05), S.Size(3), S.Hold(), S.Equity_pct(0.05)],
     [3.0], set()),
    # Without equity the signal is dropped before the filter: the last value
    # stays 0.0, so the same share is new on bar 3, where a gain of 15 is the equity.
    (0.0, sym(), [S.Equity_pct(0.5), S.Size(1), S.Hold(), S.Equity_pct(0.5)], [0.5 * 15.0 / 135.0], {"3"}),
])
def test_equity_pct_filter_value_is_set_only_past_the_equity_check(capital, instrument, signals, open_after, tags):
    bt = backtest(rising(5), instrument, initial_capital=capital)
    bt.signal_list(signals + [S.Hold()])
    assert sizes(bt.open_trades) == pytest.approx(open_after, abs=1e-12)
    events = [t.entry for t in bt.trades] + [t.exit for t in bt.closed_trades]
    assert {e.id for e in events if e.id is not None} == tags


def test_long_then_short_flips_by_equity():
    bt = backtest(rising(4))
    bt.signal_list([S.Long(), S.Short(), S.Hold()])
    (closed,) = bt.closed_trades
    (short,) = bt.open_trades
    assert closed.size == 1000.0 / 105.0
    assert short.size < 0 and short.entry.id == "1"
    check_invariants(bt)


# --- the missing price, size and scale paths ---

@pytest.mark.parametrize("instrument", [sym(), sym(min_qty=0.001)], ids=["unrounded", "min_qty"])
def test_equity_pct_before_any_price_orders_nothing_and_the_next_one_orders(instrument):
    bt = backtest(rising(3), instrument)
    bt.signal(S.Long())  # no price to size from yet
    next(bt)
    assert bt.trades == [] and bt.equity == 1000.0
    bt.signal(S.Long())  # the same value is not filtered as unchanged
    next(bt)
    (t,) = bt.open_trades
    assert t.size == pytest.approx(1000.0 / 105.0) and t.entry.order_bar_index == 0


def test_missing_open_keeps_orders_for_the_next_known_price():
    bt = backtest([(100.0, 101.0), (NAN, 103.0), (104.0, 105.0)])
    bt.signal_list([S.Size(1), S.Hold(), S.Hold()])
    (t,) = bt.open_trades
    assert (t.entry.price, t.entry.fill_bar_index, t.entry.order_bar_index) == (104.0, 2, 0)
    assert bt.equity_list == [1000.0, 1000.0, 1001.0]


def test_missing_close_values_open_trades_as_missing_not_zero():
    bt = backtest([(100.0, 101.0), (102.0, NAN), (104.0, 105.0)])
    bt.signal(S.Size(1))
    next(bt)
    next(bt)
    assert math.isnan(bt.open_profit) and math.isnan(bt.equity)
    assert bt.net_equity == 1000.0
    next(bt)
    assert bt.equity == 1005.0


@pytest.mark.parametrize("instrument", [sym(), sym(min_qty=0.001)], ids=["unrounded", "min_qty"])
def test_equity_pct_on_a_bar_without_price_orders_nothing_and_keeps_the_last_value(instrument):
    bt = backtest([(100.0, 101.0), (102.0, NAN), (104.0, 105.0), (106.0, 107.0)], instrument)
    next(bt)
    next(bt)
    bt.signal(S.Long())  # a NaN close: nothing to size from
    next(bt)
    assert bt.trades == []
    bt.signal(S.Long())
    next(bt)
    (t,) = bt.open_trades
    assert t.size == pytest.approx(1000.0 / 105.0) and t.entry.order_bar_index == 2


def test_equity_pct_sizes_by_the_last_pass_in_closing_mode():
    bt = backtest(rising(3), process_orders_on_close=True)
    for i in bt:
        bt.signal(S.Long() if i == 0 else S.Short())
        bt.on_bar_close()
        check_invariants(bt)
    assert bt.closed_trades[0].size == 1000.0 / 105.0
    assert bt.closed_trades[0].entry.fill_bar_index == 0


def test_missing_price_scale_leaves_the_position_a_number():
    bt = backtest(rising(3), sym(min_qty=0.001))
    bt.signal_list([S.Equity_pct(0.5), S.Close_all(), S.Hold()])
    assert bt.position_size == 0.0
    assert len(bt.closed_trades) == 1


# --- drivers ---

@pytest.mark.parametrize("count, stepped, index", [(7, 5, 4), (2, 2, 1), (0, 0, 0)])
def test_signal_list_steps_one_bar_per_signal(count, stepped, index):
    bt = backtest(rising(5))
    bt.signal_list([S.Hold()] * count)
    assert len(bt.equity_list) == stepped
    assert bt.ctx.bar_index == index
    assert bt.ctx.is_initialized is (stepped > 0)


def test_signal_list_signal_k_goes_to_bar_k_after_the_cursor():
    bt = backtest(rising(8))
    next(bt)
    next(bt)
    bt.signal_list([S.Hold(), S.Size(1), S.Hold()])
    (t,) = bt.open_trades
    assert t.entry.order_bar_index == 3


def test_signal_list_accepts_tuples_and_copies_signals():
    bt = backtest(rising(3))
    s = S.Size(1)
    bt.signal_list((s, S.Hold()))
    s.id = "later"
    assert bt.open_trades[0].entry.id is None


def test_signal_dict_steps_every_remaining_bar():
    bt = backtest(rising(5))
    bt.signal_dict({2: S.Size(1)})
    assert len(bt.equity_list) == 5
    (t,) = bt.open_trades
    assert t.entry.order_bar_index == 2


def test_signal_dict_ignores_keys_of_bars_not_stepped():
    bt = backtest(rising(8))
    for _ in range(4):
        next(bt)
    bt.signal_dict({2: S.Size(5), 4: S.Size(1), 8: S.Size(7), 10**6: S.Size(9)})
    assert bt.ctx.bar_index == 7
    assert sizes(bt.open_trades) == [1]


def test_signal_dict_accepts_a_dict_subclass():
    class D(dict):
        pass

    bt = backtest(rising(3))
    bt.signal_dict(D({0: S.Size(1)}))
    assert len(bt.open_trades) == 1


def test_signal_dict_survives_a_key_that_empties_the_dict():
    signals = {}

    class Key:
        def __hash__(self):
            return 0

        def __index__(self):
            signals.clear()  # drops the only other reference to the signal
            gc.collect()
            refill.extend(S.Size(7) for _ in range(100))  # reuses the memory it had
            return 0

    refill = []
    signals[Key()] = S.Size(1)
    bt = backtest(rising(3))
    with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
        bt.signal_dict(signals)
    assert bt.equity_list == [] and bt.ctx.is_initialized is False


class ChangingKey:
    """A key whose __index__ changes the dict it is in, as long as their shared budget lasts."""

    def __init__(self, signals, n, change, budget):
        self.signals, self.n, self.change, self.budget = signals, n, change, budget

    def __hash__(self):
        return hash(self.n)

    def __index__(self):
        if self.budget[0] > 0:
            self.budget[0] -= 1
            self.change(self)
        return self.n

    def sibling(self):
        return ChangingKey(self.signals, self.n + 1, self.change, self.budget)


def key_changes():
    def insert(k):
        k.signals[k.sibling()] = S.Size(1)

    def swap(k):  # the size stays, the keys change
        k.signals.pop(next(o for o in k.signals if o is not k))
        insert(k)

    def delete(k):
        del k.signals[k]

    return {"insert": insert, "swap": swap, "delete": delete}


def signals_changed_by(change):
    signals = {}
    budget = [1000]
    for n in range(2):
        signals[ChangingKey(signals, n, change, budget)] = S.Size(1)
    return signals


@pytest.mark.parametrize("change", list(key_changes()))
def test_signal_dict_refuses_a_dict_its_keys_change(change):
    # Inserting keys while the dict is read kept the walk going until memory ran out.
    with pytest.raises(RuntimeError) as python:
        for k in signals_changed_by(key_changes()[change]):
            operator.index(k)
    bt = backtest(rising(3))
    with pytest.raises(RuntimeError) as ours:
        bt.signal_dict(signals_changed_by(key_changes()[change]))
    assert str(ours.value) == str(python.value)
    assert bt.equity_list == [] and bt.ctx.is_initialized is False and bt.open_trades == []


@pytest.mark.parametrize("method, arg, exc", [
    ("signal_list", "abc", TypeError),
    ("signal_list", [S.Hold(), 5], TypeError),
    ("signal_list", None, TypeError),
    ("signal_dict", [S.Hold()], TypeError),
    ("signal_dict", {0: S.Hold(), 1: "x"}, TypeError),
    ("signal_dict", {"0": S.Hold()}, TypeError),
    ("signal_dict", {1.0: S.Hold()}, TypeError),
    ("signal_dict", {-1: S.Hold()}, OverflowError),
])
def test_driver_arguments_are_converted_before_any_step(method, arg, exc):
    bt = backtest(rising(3))
    with pytest.raises(exc) as info:
        getattr(bt, method)(arg)
    if exc is TypeError:
        assert str(info.value).startswith("argument 'signals': ")
    assert bt.equity_list == [] and bt.ctx.is_initialized is False


def test_signal_refuses_other_types():
    bt = backtest(rising(3))
    with pytest.raises(TypeError, match="^argument 'signal': 'float' object cannot be converted to 'Signal'$"):
        bt.signal(1.0)


@pytest.mark.parametrize("drive", [
    lambda bt: bt.signal_list([S.Size(1), S.Hold(), S.Hold()]),
    lambda bt: bt.signal_dict({1: S.Size(1), 2: S.Size(1)}),
    lambda bt: bt.skip(kc.CtxSkip.end()),
])
def test_driver_stops_on_the_bar_whose_open_step_fails(drive):
    bt = backtest(rising(5))
    next(bt)
    bt.signal(S.Size(NAN))  # fails the fill pass at the open of bar 1
    with pytest.raises(Exception, match=r"^InvalidTradeSize\(NaN\)$"):
        drive(bt)
    assert bt.ctx.bar_index == 1
    assert len(bt.equity_list) == 2 and math.isnan(bt.equity_list[-1])
    next(bt)  # that bar's slot was dropped with the rest
    assert bt.trades == [] and bt.equity_list[-1] == 1000.0


def test_driver_failure_keeps_earlier_bars():
    bt = backtest(rising(5))
    with pytest.raises(Exception, match=r"^InvalidTradeSize\(NaN\)$"):
        bt.signal_list([S.Size(1), S.Size(NAN), S.Hold(), S.Hold()])
    assert bt.ctx.bar_index == 2
    assert len(bt.equity_list) == 3 and math.isnan(bt.equity_list[-1])
    assert sizes(bt.open_trades) == [1]


# --- skip ---

@pytest.mark.parametrize("advances, target, index, added", [
    (3, kc.CtxSkip.bars(3), 5, 3),
    (6, kc.CtxSkip.bar_index(1), 5, 0),
    (3, kc.CtxSkip.end(), 7, 5),
    (0, kc.CtxSkip.bar_index(3), 3, 4),  # a fresh cursor lands on the target too
    (0, kc.CtxSkip.end(), 7, 8),
    (0, kc.CtxSkip.bar_index(0), 0, 1),
    (1, kc.CtxSkip.bars(2**64 - 1), 7, 7),
])
def test_skip_ends_on_the_target_bar(advances, target, index, added):
    bt = backtest(rising(8))
    for _ in range(advances):
        next(bt)
    before = len(bt.equity_list)
    bt.skip(target)
    assert bt.ctx.bar_index == index
    assert len(bt.equity_list) - before == added


def test_skip_by_open_time():
    from backtest_bars import START
    from datetime import timedelta
    bt = backtest(rising(8))
    next(bt)
    bt.skip(kc.CtxSkip.open_time_geq(START + timedelta(hours=4, minutes=1)))
    assert bt.ctx.bar_index == 5
    bt.skip(kc.CtxSkip.open_time_eq(START + timedelta(minutes=1)))  # no such bar: the last
    assert bt.ctx.bar_index == 7


def test_skip_fills_pending_orders_on_the_way():
    bt = backtest(rising(8))
    next(bt)
    bt.signal(S.Size(1))
    bt.skip(kc.CtxSkip.bars(2))
    (t,) = bt.open_trades
    assert t.entry.fill_bar_index == 1


def test_skip_on_an_empty_store_does_nothing():
    bt = kc.Backtest(kc.Ctx())
    bt.skip(kc.CtxSkip.end())
    assert bt.equity_list == []


def test_skip_refuses_other_types():
    bt = backtest(rising(3))
    with pytest.raises(TypeError, match="^argument 'skip': 'int' object cannot be converted to 'CtxSkip'$"):
        bt.skip(3)


# --- threads ---

def test_backtest_is_bound_to_its_thread():
    bt = backtest(rising(3))
    errors = []

    def work():
        for call in (lambda: next(bt), lambda: bt.equity, lambda: len(bt)):
            try:
                call()
            except RuntimeError as e:
                errors.append(str(e))

    th = threading.Thread(target=work)
    th.start()
    th.join()
    assert errors == ["kelvane_core::backtest_py::PyBacktest is unsendable, but sent to another thread"] * 3
    assert bt.equity_list == []


def test_backtest_refuses_a_ctx_of_another_thread():
    ctx = ctx_of(rising(3))
    errors = []

    def work():
        try:
            kc.Backtest(ctx)
        except RuntimeError as e:
            errors.append(str(e))

    th = threading.Thread(target=work)
    th.start()
    th.join()
    assert errors == ["kelvane_core::ctx_py::PyCtx is unsendable, but sent to another thread"]


def test_backtest_dropped_on_another_thread_is_reported_and_leaked(monkeypatch):
    gc.collect()
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)
    ctx = ctx_of(rising(3))
    holder = [kc.Backtest(ctx)]
    th = threading.Thread(target=holder.clear)
    th.start()
    th.join()
    gc.collect()
    assert [(r.exc_type, str(r.exc_value)) for r in reports] == [
        (RuntimeError, "kelvane_core::backtest_py::PyBacktest is unsendable, but is being dropped on another thread")]
    assert ctx.next() == 0  # the cursor it shared stays sound


# --- borrows: the object is taken before the arguments are converted ---

def attempt(call):
    try:
        call()
        return None
    except RuntimeError as e:
        return str(e)


BORROWED = "Already borrowed"  # refused to an exclusive call while any call holds the object
MUTABLY_BORROWED = "Already mutably borrowed"  # refused to a shared call while an exclusive one holds it

# Calls made from inside a conversion, and whether each takes the object shared.
REENTRANT_CALLS = {
    "equity": (lambda bt: bt.equity, True),
    "len": (lambda bt: len(bt), True),
    "sortino_ratio": (lambda bt: bt.sortino_ratio(0.0), True),
    "signal": (lambda bt: bt.signal(S.Hold()), False),
    "iter": (lambda bt: iter(bt), False),
    "next": (lambda bt: next(bt), False),
    "on_bar_open": (lambda bt: bt.on_bar_open(), False),
}


@pytest.mark.parametrize("name", list(REENTRANT_CALLS))
def test_conversions_of_exclusive_calls_see_the_object_held(name):
    call, _ = REENTRANT_CALLS[name]
    bt = backtest(rising(4))
    seen = {}

    class Key:
        def __hash__(self):
            return 7

        def __index__(self):
            seen["dict"] = attempt(lambda: call(bt))
            return 1

    class Signals:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i:
                raise IndexError(i)
            seen["list"] = attempt(lambda: call(bt))
            return S.Hold()

    bt.signal_dict({Key(): S.Hold()})
    bt.signal_list(Signals())
    want = MUTABLY_BORROWED if REENTRANT_CALLS[name][1] else BORROWED
    assert seen == {"dict": want, "list": want}


@pytest.mark.parametrize("name", list(REENTRANT_CALLS))
def test_conversion_of_a_ratio_sees_the_object_shared(name):
    call, shared = REENTRANT_CALLS[name]
    bt = backtest(rising(4))
    seen = []

    class Rate:
        def __float__(self):
            seen.append(attempt(lambda: call(bt)))
            return 0.0

    bt.sharpe_ratio(Rate())
    assert seen == [None if shared else BORROWED]
