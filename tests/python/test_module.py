"""Module start: registration order, version, one image for both modules, re-import."""
import glob
import os
import pathlib
import re
import subprocess
import sys
import tempfile

import pytest
from packaging.version import Version

import _lib
import kelvane_core as kc
from child_python import run_python
from sub_interpreters import sub_interpreter_runner

VERSION = "0.0.1-dev.29"


def test_versions_agree():
    assert kc._get_core_version() == VERSION
    assert _lib.get_core_version() == VERSION


def test_version_is_the_package_version():
    pyproject = (pathlib.Path(__file__).parents[2] / "pyproject.toml").read_text()
    package_version = re.search(r'^version = "([^"]*)"$', pyproject, re.M).group(1)
    assert Version(kc._get_core_version()) == Version(package_version)


def test_all_lists_classes_then_functions_in_order_each_once():
    names = kc.__all__
    assert len(names) == len(set(names))
    classes = [n for n in names if isinstance(getattr(kc, n), type)]
    order = ["Timeframe", "Sym", "SymKind", "Ohlcv", "Ctx", "Trade", "TradeEvent", "TradeDirection",
             "Backtest", "Signal", "OhlcvBar"]
    present = [n for n in order if n in classes]
    assert [n for n in classes if n in order] == present
    assert names.index("_get_core_version") == len(classes)
    for n in names:
        assert getattr(kc, n) is not None


CLASS_ORDER = ["Timeframe", "Sym", "SymKind", "Ohlcv", "Ctx", "Trade", "TradeEvent", "TradeDirection", "Backtest",
               "Signal", "OhlcvBar"]
FUNCTION_ORDER = [
    "_get_core_version", "expectancy", "expectancy_score", "pnl", "profit_factor", "long_net_profit_ratio",
    "win_rate", "avg_trade", "avg_winning_trade", "avg_losing_trade", "avg_win_loss_ratio", "sharpe_ratio",
    "sortino_ratio", "omega_ratio", "net_profit_pct", "gross_profit_pct", "gross_loss_pct", "long_net_profit_pct",
    "short_net_profit_pct", "accuracy", "precision", "recall", "f1",
]


def test_all_is_twelve_classes_then_twenty_three_functions():
    names = kc.__all__
    assert len(names) == 35
    classes, functions = names[:12], names[12:]
    assert sorted(classes) == sorted(CLASS_ORDER + ["CtxSkip"])
    assert [n for n in classes if n != "CtxSkip"] == CLASS_ORDER
    assert all(isinstance(getattr(kc, n), type) for n in classes)
    assert functions == FUNCTION_ORDER
    for n in functions:
        fn = getattr(kc, n)
        assert fn.__name__ == n and fn.__module__ == "kelvane_core"


def test_reimport_gives_same_module_and_all_keeps_length():
    before = len(kc.__all__)
    for name in ("kelvane_core", "_lib"):
        mod = sys.modules.pop(name)
        try:
            again = __import__(name)
            assert again is mod
        finally:
            sys.modules[name] = mod
    assert len(kc.__all__) == before


@pytest.mark.parametrize("first,second", [("kelvane_core", "_lib"), ("_lib", "kelvane_core")])
def test_fresh_interpreter_either_order_shares_type_objects(first, second):
    code = (
        f"import {first}, {second}\n"
        "import kelvane_core as kc, _lib\n"
        "ctx = kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(close=1.0)]))\n"
        "print(_lib.Incr_fn_sma_a116cc(ctx).collect([1.0], 1))\n"
    )
    assert run_python(code) == "[1.0]"


# What a sub-interpreter's import reports, written to a file: each runner reports failures its own way.
SUB_IMPORT = """
import sys
sys.path.insert(0, {path!r})
try:
    import {module}
    outcome = "imported"
except ImportError as error:
    outcome = "ImportError: " + str(error)
with open({result!r}, "w") as f:
    f.write(outcome)
"""
REFUSAL = ("ImportError: this extension module does not support sub-interpreters: "
           "it loads only in the main interpreter")


def test_sub_interpreter_is_refused_while_the_main_one_keeps_its_module(tmp_path):
    run, how = sub_interpreter_runner()
    if run is None:
        pytest.skip(how)
    result = tmp_path / "result"
    run(SUB_IMPORT.format(path=os.path.dirname(kc.__file__), module="kelvane_core", result=str(result)))
    assert result.read_text() == REFUSAL, how
    assert sys.modules["kelvane_core"] is kc
    assert kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(close=1.0)])).next() == 0


@pytest.mark.parametrize("first", ["kelvane_core", "_lib"])
def test_sub_interpreter_importing_first_is_refused_and_the_main_one_still_loads(first, tmp_path):
    # A fresh process, so that nothing has loaded the library before the sub-interpreter.
    path = os.path.dirname(kc.__file__)
    out = run_python(f"""
import sys
from sub_interpreters import sub_interpreter_runner
run, how = sub_interpreter_runner()
if run is None:
    print("skip:", how)
    raise SystemExit
for attempt in range(2):
    result = {str(tmp_path)!r} + "/result" + str(attempt)
    run({SUB_IMPORT!r}.format(path={path!r}, module={first!r}, result=result))
    print(open(result).read())
assert "kelvane_core" not in sys.modules and "_lib" not in sys.modules
from datetime import datetime, timezone
import kelvane_core as kc, _lib
t = datetime(2024, 1, 2, tzinfo=timezone.utc)
ctx = kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(open_time=t, close=2.0)]))
print(_lib.Incr_fn_sma_a116cc(ctx).next(2.0, 1), kc.Ohlcv.from_bars([kc.OhlcvBar(open_time=t)])[0].open_time == t)
""")
    if out.startswith("skip:"):
        pytest.skip(out)
    assert out.splitlines() == [REFUSAL, REFUSAL, "2.0 True"]


def _other_interpreters():
    found = set()
    roots = [os.path.expanduser("~/.pyenv/versions"), "/root/.pyenv/versions"]
    for root in roots:
        for exe in glob.glob(os.path.join(root, "3.*", "bin", "python3")):
            found.add(os.path.realpath(exe))
    for minor in range(10, 20):
        for d in ("/usr/bin", "/usr/local/bin"):
            exe = os.path.join(d, f"python3.{minor}")
            if os.path.exists(exe):
                found.add(os.path.realpath(exe))
    result = []
    for exe in sorted(found):
        probe = subprocess.run([exe, "-c", "import sys; print(sys.version_info[:2] >= (3, 10))"],
                               capture_output=True, text=True)
        if probe.stdout.strip() == "True":
            result.append(exe)
    return result


@pytest.mark.parametrize("exe", _other_interpreters() or [None])
def test_abi3_library_imports_under_every_cpython_3_10_plus(exe):
    if exe is None:
        pytest.skip("no other CPython 3.10+ on this machine")
    lib = kc.__file__
    loader = os.path.join(os.path.dirname(lib), "_lib.py")
    with tempfile.TemporaryDirectory() as tmp:
        os.symlink(lib, os.path.join(tmp, os.path.basename(lib)))
        os.symlink(loader, os.path.join(tmp, "_lib.py"))
        code = ("import kelvane_core as kc, _lib\n"
                "ctx = kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(close=2.0)]))\n"
                "assert _lib.Incr_fn_sma_a116cc(ctx).next(2.0, 1) == 2.0\n"
                "print(kc._get_core_version())\n")
        env = dict(os.environ, PYTHONPATH=tmp)
        out = subprocess.run([exe, "-I", "-c", f"import sys; sys.path.insert(0, {tmp!r})\n" + code],
                             capture_output=True, text=True, env=env)
        assert out.returncode == 0, out.stderr
        assert out.stdout.strip() == VERSION
