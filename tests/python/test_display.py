"""Backtest.display: the console report, as the process's standard output sees it.

The report goes to descriptor 1 itself, so every case runs in a child
interpreter whose descriptor 1 is a file or a pseudo-terminal; pytest's own
capture of this process never sees it.
"""
import errno
import fcntl
import json
import os
import re
import struct
import subprocess
import sys
import termios
import tty

import pytest

import kelvane_core as kc

# The child loads the same library as this process, and the shared bars.
CHILD_PATH = [os.path.dirname(os.path.abspath(__file__)), os.path.dirname(os.path.abspath(kc.__file__))]

CHILD = r"""
import io, json, os, sys
import kelvane_core as kc
from backtest_bars import bars_of

S = kc.Signal
args = json.loads(sys.argv[1])

sym = kc.Sym()
sym.currency = args["currency"]
ohlcv = kc.Ohlcv.from_bars(bars_of([
    (100.0, 100.0), (100.0, 104.0), (104.0, 110.0), (110.0, 111.0),
    (112.0, 100.0), (100.0, 98.0), (101.0, 95.0)]))
bt = kc.Backtest(kc.Ctx(ohlcv, sym))
if args["scenario"] == "scripted":
    # Closed trades +20, -6 and -1, and an open short worth 20.35.
    bt.signal_dict({0: S.Size(2), 2: S.Size(-5), 3: S.Close_all(), 4: S.Equity_pct(-0.5), 5: S.Size(1)})

if args["capture"]:
    fd = os.open(args["capture"], os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    os.dup2(fd, 1)
    os.close(fd)
seen = io.StringIO()
sys.stdout = seen
try:
    outcome = {"result": repr(bt.display())}
except Exception as e:
    outcome = {"error": f"{type(e).__name__}: {e}"}
sys.stdout = sys.__stdout__
outcome["through_sys_stdout"] = seen.getvalue()
sys.stderr.write(json.dumps(outcome))
"""


def child_env(no_color):
    env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
    env["PYTHONPATH"] = os.pathsep.join(p for p in (*CHILD_PATH, env.get("PYTHONPATH")) if p)
    if no_color is not None:
        env["NO_COLOR"] = no_color
    return env


def child_args(scenario, currency, capture=None):
    return [sys.executable, "-c", CHILD, json.dumps({"scenario": scenario, "currency": currency, "capture": capture})]


def child_outcome(returncode, err):
    assert returncode == 0, err
    return json.loads(err)


def check_child(returncode, err):
    assert child_outcome(returncode, err) == {"result": "None", "through_sys_stdout": ""}


def run_to_file(path, scenario, currency):
    return subprocess.run(child_args(scenario, currency, str(path)), env=child_env(None),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=60)


def display_to_file(tmp_path, scenario="scripted", currency="EUR"):
    out = tmp_path / "stdout.txt"
    proc = run_to_file(out, scenario, currency)
    check_child(proc.returncode, proc.stderr)
    return out.read_bytes().decode("utf-8")


def display_on_pty(scenario="scripted", currency="EUR", no_color=None, columns=100):
    master, slave = os.openpty()
    try:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, columns, 0, 0))
        tty.setraw(slave)  # no line-feed translation: the bytes as written
        proc = subprocess.Popen(child_args(scenario, currency), env=child_env(no_color),
                                stdout=slave, stderr=subprocess.PIPE)
    finally:
        os.close(slave)
    chunks = []
    try:
        while True:
            try:
                data = os.read(master, 65536)
            except OSError as e:
                if e.errno == errno.EIO:  # the child closed its end
                    break
                raise
            if not data:
                break
            chunks.append(data)
    finally:
        os.close(master)
        _, err = proc.communicate(timeout=60)
    check_child(proc.returncode, err.decode())
    return b"".join(chunks).decode("utf-8")


SGR = re.compile("\x1b\\[[0-9;]*m")


def plain(text):
    return SGR.sub("", text)


SCRIPTED = """\
+--------------------------+-----------+
| Metric                   | Value     |
+======================================+
| Net Profit               | 13.00 EUR |
|                          | 1.30%     |
|--------------------------+-----------|
| Gross Profit             | 20.00 EUR |
|                          | 2.00%     |
|--------------------------+-----------|
| Gross Loss               | 7.00 EUR  |
|                          | 0.70%     |
|--------------------------+-----------|
| Sharpe Ratio             | 0.904     |
|--------------------------+-----------|
| Sortino Ratio            | 1268.115  |
|--------------------------+-----------|
| Profit Factor            | 2.857     |
|--------------------------+-----------|
| Open P/L                 | 20.35 EUR |
|--------------------------+-----------|
| Total Closed Trades      | 3         |
|--------------------------+-----------|
| Number Winning Trades    | 1         |
|--------------------------+-----------|
| Number Losing Trades     | 2         |
|--------------------------+-----------|
| % Profitable             | 33.33%    |
|--------------------------+-----------|
| Avg Trade                | 4.33 EUR  |
|--------------------------+-----------|
| Avg Winning Trade        | 20.00 EUR |
|--------------------------+-----------|
| Avg Losing Trade         | 3.50 EUR  |
|--------------------------+-----------|
| Ratio Avg Win / Avg Loss | 5.71      |
+--------------------------+-----------+
┌─────────────────┬─────────────────────┬──────────────┬───────────────┬───────────┐
│ Net Profit      ┆ Total Closed Trades ┆ % Profitable ┆ Profit Factor ┆ Avg Trade │
├╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┤
│ 13.00 EUR 1.30% ┆ 3                   ┆ 33.33%       ┆ 2.857         ┆ 4.33 EUR  │
└─────────────────┴─────────────────────┴──────────────┴───────────────┴───────────┘
┌────────────────────────────────────────────────────────────┐
│                             ⢠⠓⢄                            │ 1020.00
│                             ⡎  ⠑⢄                          │
│                            ⡸     ⠑⠢⡀                       │
│                           ⢠⠃       ⠈⠢⡀                     │
│                           ⡎          ⠈⠢⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⠤⢄⣀⣀⡀     │
│                          ⡸                           ⠈⠉⠉⠉⠒⠒│
│                         ⢠⠃                                 │
│                        ⢀⠎                                  │
│                        ⡜                                   │
│                       ⢰⠁                                   │
│                      ⢀⠇                                    │
│                      ⡜                                     │
│                     ⢰⠁                                     │
│                    ⢀⠇                                      │
│⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⣀⡜                                       │ 1000.00
└────────────────────────────────────────────────────────────┘
 1                                                          7
"""

FRESH = """\
+--------------------------+--------+
| Metric                   | Value  |
+===================================+
| Net Profit               | 0.00 ? |
|                          | 0.00%  |
|--------------------------+--------|
| Gross Profit             | 0.00 ? |
|                          | 0.00%  |
|--------------------------+--------|
| Gross Loss               | 0.00 ? |
|                          | 0.00%  |
|--------------------------+--------|
| Sharpe Ratio             | NaN    |
|--------------------------+--------|
| Sortino Ratio            | NaN    |
|--------------------------+--------|
| Profit Factor            | NaN    |
|--------------------------+--------|
| Open P/L                 | 0.00 ? |
|--------------------------+--------|
| Total Closed Trades      | 0      |
|--------------------------+--------|
| Number Winning Trades    | 0      |
|--------------------------+--------|
| Number Losing Trades     | 0      |
|--------------------------+--------|
| % Profitable             | NaN%   |
|--------------------------+--------|
| Avg Trade                | NaN ?  |
|--------------------------+--------|
| Avg Winning Trade        | NaN ?  |
|--------------------------+--------|
| Avg Losing Trade         | NaN ?  |
|--------------------------+--------|
| Ratio Avg Win / Avg Loss | NaN    |
+--------------------------+--------+
┌──────────────┬─────────────────────┬──────────────┬───────────────┬───────────┐
│ Net Profit   ┆ Total Closed Trades ┆ % Profitable ┆ Profit Factor ┆ Avg Trade │
├╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┤
│ 0.00 ? 0.00% ┆ 0                   ┆ NaN%         ┆ NaN           ┆ NaN ?     │
└──────────────┴─────────────────────┴──────────────┴───────────────┴───────────┘
┌────────────────────────────────────────────────────────────┐
│                                                            │ 0.00
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │
│                                                            │ 0.00
└────────────────────────────────────────────────────────────┘
 0                                                          0
"""


@pytest.mark.parametrize("scenario, currency, expected", [
    ("scripted", "EUR", SCRIPTED),
    ("fresh", None, FRESH),
])
def test_without_a_console_exact_text(tmp_path, scenario, currency, expected):
    text = display_to_file(tmp_path, scenario, currency)
    assert "\x1b" not in text
    assert text == expected


# The summary values, in column order, with their colours: 91 red, 92 green, 97 white.
SUMMARY_VALUES = {
    "scripted": [
        ("13.00 EUR 1.30%", "92"),  # net profit > 0
        ("3", "97"),
        ("33.33%", "91"),           # 1 of 3 trades won
        ("2.857", "92"),            # profit factor > 1
        ("4.33 EUR", "97"),
    ],
    "fresh": [("0.00 ? 0.00%", "97"), ("0", "97"), ("NaN%", "97"), ("NaN", "97"), ("NaN ?", "97")],
}


@pytest.mark.parametrize("scenario, currency", [("scripted", "EUR"), ("fresh", None)])
@pytest.mark.parametrize("no_color, colour", [(None, True), ("1", False), ("", True)])
def test_on_a_console(scenario, currency, no_color, colour):
    text = display_on_pty(scenario, currency, no_color=no_color, columns=100)
    for value, code in SUMMARY_VALUES[scenario]:
        styled = f"\x1b[1;{code}m{value}\x1b[0m" if colour else f"\x1b[1m{value}\x1b[0m"
        assert styled in text
    assert ("\x1b[1;9" in text) is colour
    assert "\x1b[1mNet Profit\x1b[0m" in text  # labels are bold, never coloured
    assert SGR.findall(text.split("\n┌", 1)[0]) == []  # the metrics table is never styled


@pytest.mark.parametrize("columns", [100, 60])
def test_tables_take_the_console_width(columns):
    text = plain(display_on_pty(columns=columns))
    # Both tables are stretched, or their cells wrapped, to the full width;
    # the chart keeps its own size.
    tables, chart = text.split("┘\n┌", 1)[0] + "┘", SCRIPTED.split("┘\n┌", 1)[1]
    assert tables.count("\n") >= 40  # the metrics table and the summary
    for line in tables.split("\n"):
        assert len(line) == columns, line
    assert text.endswith(chart)


@pytest.mark.parametrize("on_console", [False, True])
def test_currency_control_characters_are_escaped(tmp_path, on_console):
    currency = "U\x1b]0;x\x07S\nD\x9b"
    escaped = "U\\u{1b}]0;x\\u{7}S\\u{a}D\\u{9b}"
    text = display_on_pty(currency=currency) if on_console else display_to_file(tmp_path, currency=currency)
    text = plain(text)
    assert f"13.00 {escaped}" in text
    assert not any(c in text for c in "\x1b\x07\x9b\r")
    # Its line feed started no line of its own.
    if on_console:
        tables = text.split("┘\n┌", 1)[0] + "┘"
        assert all(len(line) == 100 for line in tables.split("\n"))
    else:
        assert text.count("\n") == SCRIPTED.count("\n")


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_failed_write_raises():
    proc = run_to_file("/dev/full", "scripted", "EUR")
    outcome = child_outcome(proc.returncode, proc.stderr)
    assert outcome["error"].startswith("RuntimeError: cannot write the report to standard output: ")
    assert outcome["through_sys_stdout"] == ""


def test_signature():
    assert kc.Backtest.display.__text_signature__ == "($self)"
