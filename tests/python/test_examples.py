"""The bundled example strategy and the README's example trade every crossing."""
import contextlib
import importlib.util
import io
import pathlib

import pytest

import _lib
import kelvane_core as kc
from doc_blocks import python_blocks

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="module")
def demo():
    spec = importlib.util.spec_from_file_location("kelvane_demo", ROOT / "examples" / "demo.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def crossings(ohlcv, fast_length, slow_length):
    """Bar indices of the EMA crossovers and crossunders, each indicator run over all bars at once."""
    def fresh():
        return kc.Ctx(ohlcv, kc.Sym.BTC_USD())

    closes = ohlcv.close
    fast = _lib.Incr_fn_ema_67936f(fresh()).collect(closes, fast_length)
    slow = _lib.Incr_fn_ema_67936f(fresh()).collect(closes, slow_length)
    up = _lib.Incr_fn_crossover_6b13f4(fresh()).collect(fast, slow)
    down = _lib.Incr_fn_crossunder_2512e6(fresh()).collect(fast, slow)
    return [i for i, x in enumerate(up) if x], [i for i, x in enumerate(down) if x]


def assert_one_long_trade_per_crossover(backtest, bar_count, ups, downs):
    trades = backtest.closed_trades + backtest.open_trades
    # A signal on the last bar has no next bar to fill on.
    assert [t.entry.order_bar_index for t in trades] == [i for i in ups if i + 1 < bar_count]
    for trade in backtest.closed_trades:
        assert trade.exit.order_bar_index == min(i for i in downs if i > trade.entry.order_bar_index)
    assert all(t.size > 0 for t in trades)


def whipsaw():
    """A falling market with two one-bar spikes: each crossover is undone on the very next bar."""
    closes = [100 - 0.5 * i for i in range(40)] + [200.0, 10.0] + [10 - 0.1 * i for i in range(30)] + [100.0, 1.0, 1.0]
    return kc.Ohlcv.from_bars([kc.OhlcvBar(None, None, c, c, c, c, 1.0) for c in closes])


@pytest.mark.parametrize("data, crossovers", [("sample", 4), ("whipsaw", 2)])
def test_demo_makes_one_trade_per_crossover_and_exits_on_the_next_crossunder(demo, data, crossovers):
    ohlcv = demo.load_bars(ROOT / "data" / "sample_bars.csv") if data == "sample" else whipsaw()
    ups, downs = crossings(ohlcv, demo.FAST, demo.SLOW)
    assert len(ups) == crossovers
    assert_one_long_trade_per_crossover(demo.run(ohlcv), len(ohlcv), ups, downs)


def test_readme_example_makes_one_trade_per_crossover():
    [code] = [block.code for block in python_blocks(ROOT / "README.md") if block.heading == "Example"]
    namespace = {}
    with contextlib.redirect_stdout(io.StringIO()) as out:
        exec(compile(code, "README.md", "exec"), namespace)
    backtest = namespace["bt"]
    ups, downs = crossings(kc.Ohlcv.from_bars(namespace["bars"]), 5, 20)
    assert len(ups) >= 2
    assert_one_long_trade_per_crossover(backtest, len(backtest), ups, downs)
    assert out.getvalue().startswith(f"{len(backtest.closed_trades)} trades")
