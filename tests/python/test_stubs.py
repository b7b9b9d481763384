"""The stubs of both modules against the modules: the _lib stub is the one its generator writes from the
indicator table, the defaults it shows are what an omitted argument takes, and every value the modules hand
out is of the type its annotation says. (Names and parameters are checked by stubtest in `make test`.)"""
import math
import sys

import pytest

import _lib
import kelvane_core as kc
from backtest_bars import backtest, rising
from conftest import utc
from indicator_refs import norm, run
from random_walk import walk_frame
from stub_reading import LIB_STUB, ROOT, core_stub, lib_stub

sys.path.insert(0, str(ROOT / "tools"))
import gen_lib_stub  # noqa: E402
import indicator_table  # noqa: E402

TABLE = indicator_table.read_table()
NaN = math.nan


def test_lib_stub_is_what_its_generator_writes_from_the_table():
    assert LIB_STUB.read_text(encoding="utf-8") == gen_lib_stub.render(TABLE), \
        "the _lib stub is stale: run python3 tools/gen_lib_stub.py"


def test_the_table_names_every_class_of_the_module_in_order():
    assert [i.class_name for i in TABLE] == _lib.__all__[1:]


# --- _lib: defaults and results -------------------------------------------------------------------------------

FRAME = walk_frame(11, 60)
ROWS = list(zip(FRAME["open"], FRAME["high"], FRAME["low"], FRAME["close"], FRAME["volume"]))
GAPS = {10, 11, 30}
INPUTS = {
    "series": [NaN if i in GAPS else c for i, c in enumerate(FRAME["close"])],
    "condition": [None if i % 7 == 0 else i % 3 == 0 for i in range(len(ROWS))],
}
# The scalars without a default get a value, so that every class computes.
GIVEN = {"optional_length": 10, "plain_float": 3.0}


def collected(indicator, **scalars):
    """next over every bar and collect over the same bars (run checks they agree), with a column for each
    series and condition parameter and a value for each scalar without a default."""
    columns = [INPUTS[p.kind] for p in indicator.params if p.kind in INPUTS]
    assert all(p.kind in INPUTS for p in indicator.params[:len(columns)]), "columns lead the parameters"
    given = {p.name: GIVEN[p.kind] for p in indicator.params if p.kind in GIVEN}
    return run(getattr(_lib, indicator.class_name), ROWS, *columns, **given, **scalars)


def changed(param):
    return not param.default if param.kind == "flag" else param.default + (1 if param.kind == "length" else 0.5)


DEFAULTED = [(i, p) for i in TABLE for p in i.params if p.default is not None]


@pytest.mark.parametrize("indicator, param", DEFAULTED, ids=[f"{i.name}-{p.name}" for i, p in DEFAULTED])
def test_an_omitted_or_none_argument_takes_the_default_the_stub_shows(indicator, param):
    omitted = norm(collected(indicator))
    assert norm(collected(indicator, **{param.name: param.default})) == omitted
    assert norm(collected(indicator, **{param.name: None})) == omitted
    # The parameter moves the results, so the equalities above tell the default.
    assert norm(collected(indicator, **{param.name: changed(param)})) != omitted


@pytest.mark.parametrize("indicator", TABLE, ids=[i.name for i in TABLE])
def test_every_result_is_of_the_type_the_stub_says(indicator):
    stub = lib_stub()
    methods = {n.name: n for n in stub.classes[indicator.class_name].body if hasattr(n, "returns")}
    values = collected(indicator)
    assert stub.conforms(values, methods["collect"].returns)
    assert all(stub.conforms(v, methods["next"].returns) for v in values)


# --- kelvane_core: properties and calls without arguments ----------------------------------------------------

def bars():
    return [kc.OhlcvBar(utc(2024, 1, 1, h), utc(2024, 1, 1, h + 1), 1.0 + h, 2.0 + h, 0.5 + h, 1.5 + h, 10.0)
            for h in range(4)]


def ohlcv():
    store = kc.Ohlcv.from_bars(bars())
    store.timeframe = kc.Timeframe.Hours(1)
    return store


def stepped_ctx():
    ctx = kc.Ctx(ohlcv(), kc.Sym.BTC_USD())
    ctx.next()
    return ctx


def traded():
    """A backtest with a closed trade and an open one."""
    bt = backtest(rising(6))
    bt.signal_list([kc.Signal.Size(1.0), kc.Signal.Close_all(), kc.Signal.Size(2.0), kc.Signal.Hold()])
    return bt


def trade_events():
    """The entries of a closed and an open trade, and the exit of the closed one."""
    bt = traded()
    (closed,), (still_open,) = bt.closed_trades, bt.open_trades
    return [closed.entry, still_open.entry, closed.exit]


def labelled_signal():
    signal = kc.Signal.Size(1.0)
    signal.id = "entry"
    return signal


# Instances of every class of the stub, made fresh for each check; several where a value can be None or not.
INSTANCES = {
    "Timeframe": lambda: [kc.Timeframe.Days(1), kc.Timeframe.Minutes(15)],
    "SymKind": lambda: [kc.SymKind.Stock(), kc.SymKind.Other("bond")],
    "Sym": lambda: [kc.Sym(), kc.Sym.BTC_USD()],
    "OhlcvBar": lambda: [kc.OhlcvBar(), bars()[0]],
    "OhlcvIter": lambda: [iter(ohlcv())],
    "Ohlcv": lambda: [kc.Ohlcv(), ohlcv()],
    "CtxSkip": lambda: [kc.CtxSkip.end()],
    "Ctx": lambda: [kc.Ctx(ohlcv()), stepped_ctx()],
    "Signal": lambda: [kc.Signal.Hold(), labelled_signal()],
    "TradeDirection": lambda: [kc.TradeDirection.Long, kc.TradeDirection.Short],
    "TradeEvent": trade_events,
    "Trade": lambda: traded().trades,
    "Backtest": lambda: [kc.Backtest(kc.Ctx()), traded()],
}

CORE = core_stub()
PUBLIC = [name for name, node in CORE.classes.items()
          if not name.startswith("_") and CORE.typed_dict_fields(name) is None]
VALUES = [(c, name, a) for c in PUBLIC for name, a in CORE.values(c)]
CALLS = [(c, name, static, a) for c in PUBLIC for name, static, a in CORE.no_argument_calls(c)]


def test_every_class_of_the_stub_has_instances_here():
    assert sorted(INSTANCES) == sorted(PUBLIC)


@pytest.mark.parametrize("cls, name, annotation", VALUES, ids=[f"{c}.{n}" for c, n, _ in VALUES])
def test_every_property_is_of_the_type_the_stub_says(cls, name, annotation):
    for instance in INSTANCES[cls]():
        assert CORE.conforms(getattr(instance, name), annotation), (instance, getattr(instance, name))


@pytest.mark.parametrize("cls, name, static, annotation", CALLS, ids=[f"{c}.{n}" for c, n, _, _ in CALLS])
def test_every_call_without_arguments_gives_the_type_the_stub_says(cls, name, static, annotation):
    for instance in INSTANCES[cls]():
        value = getattr(type(instance) if static else instance, name)()
        assert CORE.conforms(value, annotation), (instance, value)


def test_every_module_function_gives_the_type_the_stub_says():
    for name, node in CORE.functions.items():
        args = [[1.0, -2.0] if name == "expectancy" else 3 for _ in node.args.args]
        assert CORE.conforms(getattr(kc, name)(*args), node.returns), name
