"""mypy, run on a user's script in a directory of its own, reads the stubs installed with the package: it
knows the types of both modules, reports a wrong one, and finds nothing untyped or missing."""
import re

from installed_mypy import run_mypy

# Each line marked `# reveals: T` shows type T; each marked `# error: code` is reported with that code.
SCRIPT = """\
import numpy as np
import pandas as pd

import _lib
import kelvane_core as kc

ctx = kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(open=1.0)]))
sma = _lib.Incr_fn_sma_a116cc(ctx)
reveal_type(sma.next(1.0))  # reveals: float
reveal_type(sma.collect([1.0, 2.0], _4995_length=None))  # reveals: list[float]
reveal_type(_lib.Incr_fn_bollinger_bands_30e557(ctx).next(1.0, 20, 2.0))  # reveals: tuple[float, float]
reveal_type(_lib.Incr_fn_supertrend_544717(ctx).collect([1.0], 3.0, 10))  # reveals: list[tuple[float, int]]
reveal_type(_lib.Incr_fn_barssince_9ddc0d(ctx).next(np.float64(1.0) > 0.5))  # reveals: int
reveal_type(kc.Backtest(ctx).trades)  # reveals: list[kelvane_core.Trade]
reveal_type(kc.Backtest(ctx).trades[0].entry.price)  # reveals: float
reveal_type(kc.Backtest(ctx).trades[0].exit)  # reveals: kelvane_core.TradeEvent | None
kc.Backtest(ctx).signal_dict({int(i): kc.Signal.Long() for i in np.nonzero([0.0, 1.0])[0]})
kc.Backtest(ctx).signal_dict({i: kc.Signal.Long() for i in np.nonzero([0.0, 1.0])[0]})
kc.Backtest(ctx).signal_dict({np.int64(1): kc.Signal.Long()})
kc.Backtest(ctx).signal_dict({1: kc.Signal.Long(), np.int64(2): kc.Signal.Long()})
keyed: dict[int, kc.Signal] = {1: kc.Signal.Long()}
kc.Backtest(ctx).signal_dict(keyed)
kc.Backtest(ctx).signal_dict({"1": kc.Signal.Long()})  # error: dict-item
frame: pd.DataFrame = ctx.ohlcv.to_pandas()
kc.Ohlcv.from_pandas(frame)
reveal_type(ctx.ohlcv[0])  # reveals: kelvane_core.OhlcvBar | None
reveal_type(kc.Sym.BTC_USD().to_dict()["kind"])  # reveals: str
sma.next("1.0")  # error: arg-type
sma.collect([1.0], _4995_length="14")  # error: arg-type
_lib.Incr_fn_sma_a116cc(kc.Ohlcv())  # error: arg-type
kc.Ohlcv().head(count="3")  # error: arg-type
ratio: str = kc.sharpe_ratio(0.1, 0.2, 0.0)  # error: assignment
ctx.bar.opem  # error: attr-defined
"""

MARK = re.compile(r"# (reveals|error): (.+)$")
REPORT = re.compile(r"script\.py:(\d+): (note: Revealed type is \"(.*)\"|error: .*\[([\w-]+)\])$")
NOT_FOUND = ("import-untyped", "import-not-found", "missing library stubs", "Cannot find implementation")


def marks():
    found = set()
    for number, line in enumerate(SCRIPT.splitlines(), 1):
        if m := MARK.search(line):
            found.add((number, m[1], m[2]))
    return found


def shown(text):
    """A revealed type as newer mypy writes it: without the builtins prefix, unions with |."""
    text = text.replace("builtins.", "").replace("Tuple[", "tuple[")
    return re.sub(r"Union\[(.*), None\]", r"\1 | None", text)


def test_mypy_knows_both_modules_from_the_installed_stubs(tmp_path):
    (tmp_path / "script.py").write_text(SCRIPT, encoding="utf-8")
    result = run_mypy(tmp_path, ["script.py"])
    output = result.stdout + result.stderr
    assert not any(text in output for text in NOT_FOUND), output
    reports = set()
    for line in result.stdout.splitlines():
        m = REPORT.match(line)
        assert m, f"unexpected mypy output: {line}\n{output}"
        reports.add((int(m[1]), "reveals", shown(m[3])) if m[3] is not None else (int(m[1]), "error", m[4]))
    assert reports == marks(), output
