"""The position under every instrument, rounding or not: it stays the sum of the open trades, and Close_all
leaves nothing open, whatever the instrument's price scale."""
import math
import random

import pytest

import kelvane_core as kc
from backtest_bars import backtest, check_invariants, instrument

S = kc.Signal
PRESETS = sorted(name for name in vars(kc.Sym) if name.isupper())


# Every preset, two instruments of the caller's own (one that opens any size, one that opens
# whole contracts only) and the default one, which rounds nothing.
INSTRUMENTS = [pytest.param(lambda name=name: getattr(kc.Sym, name)(), id=name) for name in PRESETS] + [
    pytest.param(lambda: instrument(0.01, 0.0, 1.0), id="min_qty_0"),
    pytest.param(lambda: instrument(0.5, 1.0, 1.0), id="whole_contracts"),
    pytest.param(kc.Sym, id="unrounded"),
]


def test_every_preset_is_covered():
    assert {"BTC_USD", "ETH_USD", "SOL_USD", "DOGE_USD"} <= set(PRESETS)
    assert all(isinstance(getattr(kc.Sym, name)(), kc.Sym) for name in PRESETS)


def flat(n):
    return [(100.0, 100.0)] * n


@pytest.mark.parametrize("make_sym", INSTRUMENTS)
@pytest.mark.parametrize("opening", [
    [S.Size(0.5)],                    # half a contract: off BTC_USD's price step
    [S.Size(0.00125)],                # off every preset's price step
    [S.Size(0.1), S.Size(0.2)],       # 0.1 + 0.2 is not 0.3 in floats
    [S.Size(0.7), S.Size(0.1)],
    [S.Size(0.3), S.Size(-0.7), S.Size(0.3)],
    [S.Size(1.25), S.Equity_pct(0.5)],
], ids=["half", "off_every_step", "tenths", "seven_and_one", "flips", "size_then_share"])
def test_close_all_leaves_no_open_trade(make_sym, opening):
    bt = backtest(flat(len(opening) + 3), make_sym(), initial_capital=10_000.0)
    bt.signal_list(opening + [S.Hold(), S.Close_all(), S.Hold()])
    assert bt.open_trades == []
    assert bt.position_size == 0.0
    check_invariants(bt)


def random_bars(r, n):
    prices, p = [], 100.0
    for _ in range(n):
        o = p
        p = max(1.0, p * (1.0 + r.gauss(0.0, 0.02)))
        prices.append((o, p))
    return prices


def random_step(r):
    """A signal, and whether it is a Close_all (a Signal does not show its kind)."""
    k = r.random()
    if k < 0.4:
        return False, S.Size(round(r.uniform(-3.0, 3.0), r.randint(0, 7)))
    if k < 0.7:
        return False, r.choice([S.Long(), S.Short(), S.Equity_pct(0.0), S.Equity_pct(r.uniform(-1.0, 1.0))])
    if k < 0.85:
        return True, S.Close_all()
    return False, S.Hold()


@pytest.mark.parametrize("make_sym", INSTRUMENTS)
@pytest.mark.parametrize("on_close", [False, True])
@pytest.mark.parametrize("seed", range(12))
def test_position_is_the_sum_of_the_open_trades(make_sym, on_close, seed):
    r = random.Random(seed)
    steps = [random_step(r) for _ in range(60)]
    bt = backtest(random_bars(r, len(steps) + 1), make_sym(), initial_capital=10_000.0,
                  process_orders_on_close=on_close)
    close_pending = False
    for is_close_all, signal in steps:
        bt.signal_list([signal])
        # A Close_all fills at this bar's close, or at the next bar's open before that bar's
        # signal is taken: either way it meets no other order.
        if close_pending or (on_close and is_close_all):
            assert bt.open_trades == [] and bt.position_size == 0.0
        close_pending = is_close_all and not on_close
        assert bt.position_size == pytest.approx(math.fsum(t.size for t in bt.open_trades), abs=1e-9)
        check_invariants(bt)
    assert bt.closed_trades, "the seed made no trade"


@pytest.mark.parametrize("make_sym", INSTRUMENTS)
@pytest.mark.parametrize("on_close", [False, True])
@pytest.mark.parametrize("seed", range(6))
def test_several_orders_in_one_bar_keep_the_position(make_sym, on_close, seed):
    # Up to three signals a bar, so one fill pass meets several orders.
    r = random.Random(1000 + seed)
    bt = backtest(random_bars(r, 61), make_sym(), initial_capital=10_000.0, process_orders_on_close=on_close)
    close_all_alone = False
    for _ in range(60):
        next(bt)
        if close_all_alone and not on_close:  # filled at this open, before this bar's signals
            assert bt.open_trades == [] and bt.position_size == 0.0
        steps = [random_step(r) for _ in range(r.randint(0, 3))]
        for _, signal in steps:
            bt.signal(signal)
        bt.on_bar_close()
        close_all_alone = len(steps) == 1 and steps[0][0]
        if close_all_alone and on_close:
            assert bt.open_trades == [] and bt.position_size == 0.0
        assert bt.position_size == pytest.approx(math.fsum(t.size for t in bt.open_trades), abs=1e-9)
        check_invariants(bt)
    assert bt.closed_trades, "the seed made no trade"


def flat_backtest(n, **kw):
    return backtest(flat(n), kc.Sym(), **kw)


@pytest.mark.parametrize("sizes, closed", [
    ([0.1, 0.2, -0.3], [0.1, 0.2]),                     # a remainder of 2.8e-17 left on the second trade
    ([0.8, -0.5, -0.3], [0.5, 0.30000000000000004]),    # a partial close that leaves 5.6e-17 closes whole
    ([-0.2, -0.1, 0.3], [-0.2, -0.1]),                   # within residue of the second trade: it closes whole
    ([0.3, -0.1, -0.1, -0.1], [0.1, 0.1, 0.09999999999999998]),  # a leftover of -2.8e-17 opens nothing
], ids=["tenths", "partial_residue", "short", "three_partials"])
def test_the_residue_of_sizes_without_a_step_is_no_trade(sizes, closed):
    bt = flat_backtest(len(sizes) + 3)
    bt.signal_list([S.Size(x) for x in sizes] + [S.Hold()])
    assert bt.open_trades == [] and bt.position_size == 0.0
    assert math.copysign(1.0, bt.position_size) == 1.0
    assert [t.size for t in bt.closed_trades] == closed
    bt.signal_list([S.Close_all(), S.Hold()])
    assert [t.size for t in bt.closed_trades] == closed  # no dust left for Close_all to book
    check_invariants(bt)


@pytest.mark.parametrize("sizes, open_sizes", [
    ([1e-9], [1e-9]),                          # a tiny order on its own is a trade
    ([1.0, 1e-9], [1.0, 1e-9]),
    ([1.0, -0.999999999], [9.999999717180685e-10]),  # a tiny remainder that was ordered stays
    ([1e-9, -1e-9, 1e-9], [1e-9]),
], ids=["alone", "beside_a_trade", "remainder", "after_a_flat"])
def test_tiny_sizes_that_were_ordered_still_trade(sizes, open_sizes):
    bt = flat_backtest(len(sizes) + 1)
    bt.signal_list([S.Size(x) for x in sizes] + [S.Hold()])
    assert [t.size for t in bt.open_trades] == open_sizes
    assert bt.position_size == pytest.approx(sum(open_sizes), rel=1e-6)


def one_decimal_signals(r, n, shares):
    """Random one-decimal Size orders in [-1, 1]; with `shares`, some Long, Short and flat targets too."""
    out = []
    for _ in range(n):
        if shares and r.random() < 0.3:
            out.append(r.choice([S.Long(), S.Short(), S.Equity_pct(0.0), S.Equity_pct(0.5)]))
        else:
            out.append(S.Size(round(r.uniform(-1.0, 1.0), 1)))
    return out


@pytest.mark.parametrize("shares", [False, True], ids=["sizes", "sizes_and_shares"])
@pytest.mark.parametrize("chunk", range(5))
def test_random_one_decimal_backtests_hold_no_dust(shares, chunk):
    # Every real size here is a multiple of 0.1 or, for the shares, about a contract or more; float
    # residue is below 1e-15. So no trade, open or closed, may be smaller than a millionth.
    r = random.Random(chunk * 2 + shares)
    for _ in range(1000):
        bt = backtest(random_bars(r, 31), kc.Sym(), initial_capital=1_000.0, process_orders_on_close=r.random() < 0.5)
        bt.signal_list(one_decimal_signals(r, 30, shares))
        assert all(abs(t.size) > 1e-6 for t in bt.trades), [t.size for t in bt.trades]
        if not bt.open_trades:
            assert bt.position_size == 0.0 and math.copysign(1.0, bt.position_size) == 1.0
        else:
            assert bt.position_size == pytest.approx(math.fsum(t.size for t in bt.open_trades), rel=1e-12)
        check_invariants(bt)
