"""Orders that wait: several signals in one bar, or a bar without a usable price in between. The orders
that name a position (Close_all, Equity_pct) reach it whatever is queued before them; no order is sized
from a price that is not a positive number; no trade ever has a size that is not finite."""
import math
import re

import pytest

import kelvane_core as kc
from backtest_bars import backtest, check_invariants, instrument

S = kc.Signal
NAN = math.nan
INF = math.inf


def flat(opens, close=100.0):
    """Bars of these opens (NaN where the open is missing), every close at `close`."""
    return [(o, close) for o in opens]


INSTRUMENTS = [pytest.param(kc.Sym.BTC_USD, id="BTC_USD"), pytest.param(kc.Sym.ETH_USD, id="ETH_USD"),
               pytest.param(kc.Sym, id="unrounded")]


def in_one_bar(bt, *signals):
    """The strategy loop's bar: advance, every signal, then the close step."""
    next(bt)
    for s in signals:
        bt.signal(s)
    bt.on_bar_close()


@pytest.mark.parametrize("make_sym", INSTRUMENTS)
def test_close_all_repeated_across_a_gap_flattens(make_sym):
    bt = backtest(flat([100.0, 100.0, NAN, 100.0, 100.0]), make_sym())
    bt.signal_list([S.Size(1.0), S.Close_all(), S.Close_all(), S.Hold(), S.Hold()])
    assert bt.position_size == 0.0 and bt.open_trades == []
    assert [t.size for t in bt.closed_trades] == [1.0]
    check_invariants(bt)


@pytest.mark.parametrize("make_sym", INSTRUMENTS)
@pytest.mark.parametrize("on_close", [False, True])
@pytest.mark.parametrize("signals, open_sizes", [
    ([S.Close_all(), S.Close_all()], []),       # an exit rule and a stop firing together
    ([S.Size(1.5), S.Close_all()], []),
    ([S.Close_all(), S.Size(1.0)], [1.0]),
    ([S.Size(-0.5), S.Close_all(), S.Close_all(), S.Size(0.25)], [0.25]),
], ids=["close_all_twice", "size_then_close_all", "close_all_then_size", "mixed"])
def test_close_all_in_one_bar_closes_what_is_open_when_it_fills(make_sym, on_close, signals, open_sizes):
    bt = backtest(flat([100.0] * 4), make_sym(), process_orders_on_close=on_close)
    in_one_bar(bt, S.Size(2.0))
    in_one_bar(bt, *signals)
    in_one_bar(bt)
    assert [t.size for t in bt.open_trades] == open_sizes
    assert bt.position_size == sum(open_sizes)
    check_invariants(bt)


def test_close_all_behind_an_order_dropped_below_min_qty_still_flattens():
    bt = backtest(flat([100.0] * 3), instrument(0.01, 0.5, 1.0))
    in_one_bar(bt, S.Size(1.0))
    in_one_bar(bt, S.Size(-1.3), S.Close_all())  # the flip's leftover of 0.3 is dropped
    in_one_bar(bt)
    assert bt.position_size == 0.0 and bt.open_trades == []


@pytest.mark.parametrize("on_close", [False, True])
def test_equity_pct_twice_in_one_bar_reaches_the_last_target(on_close):
    bt = backtest(flat([100.0] * 3), kc.Sym(), initial_capital=10_000.0, process_orders_on_close=on_close)
    in_one_bar(bt, S.Equity_pct(0.5), S.Equity_pct(1.0))
    in_one_bar(bt)
    assert bt.position_size == 100.0
    assert [t.size for t in bt.open_trades] == [50.0, 50.0]


@pytest.mark.parametrize("make_sym", INSTRUMENTS)
def test_equity_pct_delayed_by_a_missing_open_reaches_the_next_target(make_sym):
    bt = backtest(flat([100.0, NAN, 100.0, 100.0]), make_sym(), initial_capital=10_000.0)
    bt.signal_list([S.Equity_pct(0.5), S.Equity_pct(-0.25), S.Hold(), S.Hold()])
    assert bt.position_size == -25.0
    assert [t.size for t in bt.open_trades] == [-25.0]
    check_invariants(bt)


def test_equity_pct_after_close_all_in_one_bar_sizes_from_flat():
    bt = backtest(flat([100.0] * 4), kc.Sym(), initial_capital=10_000.0)
    in_one_bar(bt, S.Size(30.0))
    in_one_bar(bt, S.Close_all(), S.Equity_pct(0.2))
    in_one_bar(bt)
    assert [t.size for t in bt.open_trades] == [20.0]


@pytest.mark.parametrize("closes, make_sym", [
    ([0.4] * 4, kc.Sym.BTC_USD),      # rounds to a price of 0.0 at a step of 1.0
    ([0.0] * 4, kc.Sym),
    ([-100.0] * 4, kc.Sym),           # a spread: a Long must not open a short
    ([INF] * 4, kc.Sym),
], ids=["rounds_to_zero", "zero", "negative", "infinite"])
def test_equity_pct_orders_nothing_from_an_unusable_price(closes, make_sym):
    bt = backtest([(c, c) for c in closes], make_sym(), initial_capital=1e3)
    bt.signal_list([S.Long(), S.Hold(), S.Close_all(), S.Hold()])
    assert bt.trades == []
    assert bt.position_size == 0.0
    assert bt.equity_list == [1e3] * 4


def test_an_unusable_price_keeps_the_last_value_for_a_later_bar():
    bt = backtest([(0.4, 0.4), (0.4, 0.4), (100.0, 100.0), (100.0, 100.0)], kc.Sym.BTC_USD(), initial_capital=1e3)
    bt.signal_list([S.Long(), S.Hold(), S.Long(), S.Hold()])
    (t,) = bt.open_trades
    assert t.size == 10.0 and t.entry.order_bar_index == 2


@pytest.mark.parametrize("make_sym", INSTRUMENTS)
@pytest.mark.parametrize("signal, text", [
    (S.Size(INF), "inf"), (S.Size(-INF), "-inf"), (S.Equity_pct(INF), "inf"), (S.Equity_pct(-INF), "-inf"),
], ids=["size_inf", "size_minus_inf", "equity_pct_inf", "equity_pct_minus_inf"])
def test_an_infinite_order_fails_and_opens_no_trade(make_sym, signal, text):
    bt = backtest(flat([100.0] * 4), make_sym())
    bt.signal_list([S.Size(1.0), signal])
    with pytest.raises(RuntimeError, match=f"^{re.escape('InvalidTradeSize(' + text + ')')}$"):
        next(bt)
    assert [t.size for t in bt.open_trades] == [1.0]  # nothing closed before it failed
    assert bt.closed_trades == []
    next(bt)
    assert all(math.isfinite(t.size) for t in bt.trades)


def test_a_size_that_overflows_in_the_rounding_fails():
    bt = backtest(flat([100.0] * 3), kc.Sym.BTC_USD())
    bt.signal_list([S.Size(1e303)])  # finite, but a millionth step of it is not
    with pytest.raises(RuntimeError, match=r"^InvalidTradeSize\(inf\)$"):
        next(bt)
    assert bt.trades == []


def test_a_position_that_would_overflow_opens_no_trade():
    bt = backtest(flat([100.0] * 3), kc.Sym())
    bt.signal_list([S.Size(1e308), S.Size(1e308)])
    with pytest.raises(RuntimeError, match=r"^InvalidTradeSize\(inf\)$"):
        next(bt)
    assert [t.size for t in bt.open_trades] == [1e308] and bt.position_size == 1e308


@pytest.mark.parametrize("on_close, prices", [
    (False, flat([100.0, 100.0, NAN, NAN, 100.0])),                                   # no open on bars 2, 3
    (True, [(100.0, 100.0)] + [(100.0, NAN)] * 3 + [(100.0, 100.0)]),                 # no close on bars 1-3
], ids=["at_the_open", "at_the_close"])
def test_a_delayed_fill_records_the_bar_the_order_was_placed_on(on_close, prices):
    bt = backtest(prices, kc.Sym.BTC_USD(), process_orders_on_close=on_close)
    bt.signal_list([S.Size(1.0), S.Size(-1.0), S.Hold(), S.Hold(), S.Hold()])
    (t,) = bt.closed_trades
    assert (t.entry.order_bar_index, t.entry.fill_bar_index) == (0, 0 if on_close else 1)
    assert (t.exit.order_bar_index, t.exit.fill_bar_index) == (1, 4)


def test_the_exported_script_exits_on_the_bar_the_exit_was_ordered():
    bt = backtest(flat([100.0, 100.0, NAN, 100.0]), kc.Sym.BTC_USD())
    bt.signal_list([S.Size(1.0), S.Size(-1.0), S.Hold(), S.Hold()])
    bar_open_ms = [int(b.open_time.timestamp()) * 1000 for b in bt.ctx.ohlcv.bars]  # whole hours
    assert f"entry_open_time_ms={bar_open_ms[0]}, exit_open_time_ms={bar_open_ms[1]}," in bt.to_pine()


def test_a_partial_close_of_a_large_trade_keeps_the_position_equal_to_the_trade():
    bt = backtest(flat([100.0] * 3), instrument(1e-8, 1e-8, 1e8))
    bt.signal_list([S.Size(12345678901.0), S.Size(-12345678879.3), S.Hold()])
    (t,) = bt.open_trades
    assert t.size == bt.position_size == 21.700001  # 21.7 is not a float: the difference is 21.70000076...


def test_a_flat_position_is_positive_zero():
    bt = backtest(flat([100.0] * 5), kc.Sym.ETH_USD())
    bt.signal_list([S.Size(-6e-7), S.Size(0.0015), S.Size(-1.5e-6), S.Size(-0.0015), S.Hold()])
    assert bt.position_size == 0.0 and math.copysign(1.0, bt.position_size) == 1.0


@pytest.mark.parametrize("make_sym, first, second, position", [
    (kc.Sym.BTC_USD, 5e-6, -6e-6, -1e-6),       # a raw leftover of -9.999999999999997e-07, min_qty 1e-6
    (kc.Sym.BTC_USD, 1e-6, -2e-6, -1e-6),
    (kc.Sym.BTC_USD, 3e-6, -4e-6, -1e-6),
    (kc.Sym.ETH_USD, -0.0004, 0.0005, 1e-4),    # 9.999999999999999e-05 against 1e-4
    (kc.Sym.SOL_USD, 0.008, -0.009, -1e-3),     # -0.0009999999999999992 against 1e-3
    (kc.Sym.BTC_USD, 5e-6, -5.0000004e-6, 0.0),  # dust below half a step rounds to 0: nothing opens
], ids=["BTC_USD", "BTC_USD_one", "BTC_USD_three", "ETH_USD", "SOL_USD", "dust"])
def test_a_flip_leftover_is_judged_at_the_step(make_sym, first, second, position):
    bt = backtest(flat([100.0] * 3), make_sym())
    bt.signal_list([S.Size(first), S.Size(second), S.Hold()])
    assert [t.size for t in bt.closed_trades] == [first]
    assert [t.size for t in bt.open_trades] == ([position] if position else [])
    assert bt.position_size == position and math.copysign(1.0, bt.position_size) == math.copysign(1.0, position)


@pytest.mark.parametrize("make_sym", [kc.Sym.BTC_USD, kc.Sym.ETH_USD, kc.Sym.SOL_USD, kc.Sym.DOGE_USD],
                         ids=["BTC_USD", "ETH_USD", "SOL_USD", "DOGE_USD"])
def test_every_flip_that_lands_on_min_qty_opens_it(make_sym):
    min_qty = make_sym().min_qty
    missed = []
    for k in range(1, 1000):
        bt = backtest(flat([100.0] * 3), make_sym())
        bt.signal_list([S.Size(k * min_qty), S.Size(-(k + 1) * min_qty), S.Hold()])
        if [t.size for t in bt.open_trades] != [-min_qty] or bt.position_size != -min_qty:
            missed.append(k)
    assert missed == []


BILLIONS = 4376932604.661738  # above 2**51 millionths, where a millionth step no longer round-trips


@pytest.mark.parametrize("make_sym", [kc.Sym.BTC_USD, kc.Sym.ETH_USD], ids=["BTC_USD", "ETH_USD"])
def test_close_all_flattens_a_position_of_billions_of_contracts(make_sym):
    bt = backtest(flat([100.0] * 4), make_sym())
    bt.signal_list([S.Size(BILLIONS), S.Close_all(), S.Hold()])
    assert bt.open_trades == [] and bt.position_size == 0.0


@pytest.mark.parametrize("sizes", [
    [BILLIONS],
    [1e10, 0.06, -1e10],              # a float of 1e10 holds no millionth: 0.06 must stay 0.06
    [1e10, 0.06, -1e10, -0.06],
], ids=["one_trade", "beside_a_closed_large_trade", "after_closing_what_was_left"])
def test_the_position_is_the_sum_of_the_open_trades_at_billions_of_contracts(sizes):
    bt = backtest(flat([100.0] * (len(sizes) + 1)), kc.Sym.BTC_USD())
    bt.signal_list([S.Size(x) for x in sizes] + [S.Hold()])
    assert bt.position_size == sum(t.size for t in bt.open_trades)


def test_an_order_given_after_the_close_pass_counts_as_placed_on_its_fill_bar():
    # With orders filling at the close, an order decided once the bar has closed fills at the next close
    # without waiting; the exported script places it on that bar, so the record must name that bar too.
    bt = backtest([(100.0, 100.0 + i) for i in range(4)], kc.Sym.BTC_USD(), process_orders_on_close=True)
    for s in [S.Size(1.0), S.Size(-1.0), S.Hold()]:
        next(bt)
        bt.on_bar_close()
        bt.signal(s)
    (t,) = bt.closed_trades
    assert (t.entry.order_bar_index, t.entry.fill_bar_index) == (1, 1)
    assert (t.exit.order_bar_index, t.exit.fill_bar_index) == (2, 2)


def same_outcome(a, b):
    """Every figure of two backtests, NaN equal to NaN."""
    def figures(bt):
        return repr(([t.to_dict() for t in bt.trades], bt.equity_list, bt.net_equity_list, bt.position_size,
                     bt.net_profit, bt.open_profit))
    return figures(a) == figures(b)


@pytest.mark.parametrize("on_close", [False, True], ids=["at_the_open", "at_the_close"])
@pytest.mark.parametrize("bad", [INF, -INF], ids=["inf", "minus_inf"])
@pytest.mark.parametrize("where", ["open", "close"])
def test_an_infinite_price_is_no_price(on_close, bad, where):
    def run(price):
        prices = [(100.0, 100.0)] * 5
        prices[1] = (price, 100.0) if where == "open" else (100.0, price)
        bt = backtest(prices, kc.Sym(), process_orders_on_close=on_close)
        bt.signal_list([S.Size(1.0), S.Close_all(), S.Size(-2.0), S.Hold(), S.Hold()])
        return bt
    bt = run(bad)
    assert same_outcome(bt, run(NAN))  # it waits and values as a missing price does
    figures = [bt.net_profit, bt.gross_profit, bt.gross_loss] + [t.pnl for t in bt.closed_trades]
    figures += [t.entry.price for t in bt.trades] + [t.exit.price for t in bt.closed_trades]
    assert not any(math.isinf(x) for x in figures + bt.equity_list + bt.net_equity_list)
    assert bt.closed_trades and all(t.exit.price == 100.0 for t in bt.closed_trades)


def test_an_infinite_open_delays_the_fill_to_the_next_open():
    opens = [100.0, INF, 100.0, 100.0]
    bt = backtest([(o, 100.0) for o in opens], kc.Sym())
    bt.signal_list([S.Size(1.0), S.Hold(), S.Close_all(), S.Hold()])
    (t,) = bt.closed_trades
    assert (t.entry.price, t.entry.order_bar_index, t.entry.fill_bar_index) == (100.0, 0, 2)
    assert bt.net_profit == 0.0 and bt.equity_list == [1000.0] * 4


def test_an_infinite_close_values_the_open_trades_as_a_missing_one(capfd):
    bt = backtest([(100.0, 100.0), (100.0, INF), (100.0, 100.0)], kc.Sym(), process_orders_on_close=True)
    bt.signal_list([S.Size(1.0), S.Hold(), S.Hold()])
    assert repr(bt.equity_list) == "[1000.0, nan, 1000.0]"
    bt.display()
    assert "inf" not in capfd.readouterr().out


@pytest.mark.parametrize("on_close", [False, True], ids=["at_the_open", "at_the_close"])
def test_equity_pct_after_a_missing_close_sizes_from_the_last_known_equity(on_close):
    bt = backtest([(100.0, c) for c in (100.0, NAN, 100.0, 100.0)], kc.Sym(), process_orders_on_close=on_close)
    bt.signal_list([S.Size(1.0), S.Hold(), S.Long(), S.Hold()])
    assert [t.size for t in bt.open_trades] == [1.0, 9.0]


@pytest.mark.parametrize("on_close", [False, True], ids=["at_the_open", "at_the_close"])
def test_orders_behind_a_failing_order_keep_their_order_bar(on_close):
    bt = backtest(flat([100.0] * 4), kc.Sym(), process_orders_on_close=on_close)
    next(bt)
    bt.signal(S.Size(INF))
    bt.signal(S.Equity_pct(0.5))  # both on bar 0
    with pytest.raises(RuntimeError, match=r"^InvalidTradeSize\(inf\)$"):
        bt.on_bar_close() if on_close else next(bt)  # the pass that meets them fails
    next(bt)
    bt.on_bar_close()
    (t,) = bt.open_trades
    assert (t.entry.id, t.entry.order_bar_index, t.entry.fill_bar_index) == ("0", 0, 1 if on_close else 2)
