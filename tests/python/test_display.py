"""Backtest.display: the console report, as the process's standard output sees it.

The report goes to descriptor 1 itself, so the cases run in a child
interpreter whose descriptor 1 is a file, a pipe or a pseudo-terminal, or
capture descriptor 1 of this process.
"""
import errno
import fcntl
import json
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import tty

import pytest

import kelvane_core as kc
from code_point_tables import CodePointTable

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
    if fd != 1:  # started without descriptor 1, the file takes its place
        os.dup2(fd, 1)
        os.close(fd)
seen = io.StringIO()
if args["printing"]:
    print("printed before")
else:
    sys.stdout = seen
try:
    outcome = {"result": repr(bt.display())}
except Exception as e:
    outcome = {"error": f"{type(e).__name__}: {e}", "errno": getattr(e, "errno", None)}
if args["printing"]:
    print("printed after")
else:
    sys.stdout = sys.__stdout__
outcome["through_sys_stdout"] = seen.getvalue()
sys.stderr.write(json.dumps(outcome))
"""


def child_env(no_color):
    # sys.stdout buffered as usual, whatever the environment running the tests.
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "PYTHONUNBUFFERED")}
    env["PYTHONPATH"] = os.pathsep.join(p for p in (*CHILD_PATH, env.get("PYTHONPATH")) if p)
    if no_color is not None:
        env["NO_COLOR"] = no_color
    return env


def child_args(scenario, currency, capture=None, printing=False):
    """The child runs `scenario`, then display() with sys.stdout a StringIO, or
    with lines printed to its own sys.stdout before and after when `printing`."""
    args = {"scenario": scenario, "currency": currency, "capture": capture, "printing": printing}
    return [sys.executable, "-c", CHILD, json.dumps(args)]


def child_outcome(returncode, err):
    assert returncode == 0, err
    return json.loads(err)


def check_child(returncode, err):
    assert child_outcome(returncode, err) == {"result": "None", "through_sys_stdout": ""}


def run_to_file(path, scenario, currency, printing=False, **popen):
    return subprocess.run(child_args(scenario, currency, str(path), printing), env=child_env(None),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=60, **popen)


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


@pytest.mark.parametrize("currency, escaped", [
    ("U\x1b]0;x\x07S\nD\x9b", "U\\u{1b}]0;x\\u{7}S\\u{a}D\\u{9b}"),
    # Bidirectional controls and invisible format characters could make the
    # report show other figures than it holds.
    ("\u202eDSU\u202c", "\\u{202e}DSU\\u{202c}"),
    ("E\u2066U\u2069R\u2060", "E\\u{2066}U\\u{2069}R\\u{2060}"),
    ("\u200bE\u200fU\ufeffR\u2028", "\\u{200b}E\\u{200f}U\\u{feff}R\\u{2028}"),
    ("E\U000e0055\U000e007f", "E\\u{e0055}\\u{e007f}"),
    ("\u061cUSD\u00ad", "\\u{61c}USD\\u{ad}"),
    ("U\u00a0S\u3000D", "U\\u{a0}S\\u{3000}D"),
    ("\ue000US\U000f0000D\uffff\u0378", "\\u{e000}US\\u{f0000}D\\u{ffff}\\u{378}"),
], ids=["controls", "override", "isolates", "zero_width", "tags", "letter_mark_soft_hyphen", "blanks",
        "private_unassigned"])
@pytest.mark.parametrize("on_console", [False, True])
def test_currency_unprintable_characters_are_escaped(tmp_path, on_console, currency, escaped):
    text = display_on_pty(currency=currency) if on_console else display_to_file(tmp_path, currency=currency)
    text = plain(text)
    assert f"13.00 {escaped}" in text
    assert not any(c in text for c in currency if not c.isprintable() and c != "\n")
    # Its line feed started no line of its own.
    if on_console:
        tables = text.split("┘\n┌", 1)[0] + "┘"
        assert all(len(line) == 100 for line in tables.split("\n"))
    else:
        assert text.count("\n") == SCRIPTED.count("\n")


@pytest.mark.parametrize("currency", ["€", "Ünïcödé", "人民币", "₿😀"])
@pytest.mark.parametrize("on_console", [False, True])
def test_currency_printable_characters_beyond_ascii_stay_raw(tmp_path, on_console, currency):
    text = display_on_pty(currency=currency) if on_console else display_to_file(tmp_path, currency=currency)
    assert f"13.00 {currency}" in plain(text)
    assert "\\u{" not in text


def test_the_debug_text_keeps_its_own_rule():
    # It copies what only the report escapes.
    sym = kc.Sym()
    sym.id = "\u061c\u00a0\u202e\x1b"
    assert str(sym) == 'Sym(ticker_id=None, id=Some("\u061c\u00a0\u202e\\u{1b}"), kind=Unknown)'


def test_the_report_escapes_the_table_at_every_range_edge(tmp_path):
    # The lookup as the report applies it: each range's ends and their
    # neighbours, in one currency; the table itself is checked against
    # unicodedata in test_unprintable_char_table.py.
    ranges = CodePointTable("core/report/unprintable_chars.inc").ranges
    edges = sorted({cp for first, last in ranges for cp in (first - 1, first, last, last + 1)
                    if 0 <= cp <= 0x10FFFF and not 0xD800 <= cp <= 0xDFFF})
    listed = {cp for cp in edges if any(first <= cp <= last for first, last in ranges)}
    text = display_to_file(tmp_path, currency="".join(map(chr, edges)))
    shown = text.split("13.00 ", 1)[1]
    tokens = re.findall(r"\\u\{([0-9a-f]+)\}|(.)", shown, re.S)[:len(edges)]
    seen = [(int(code, 16), True) if code else (ord(raw), False) for code, raw in tokens]
    assert seen == [(cp, cp in listed) for cp in edges]


def test_text_printed_before_stays_before_the_report(tmp_path):
    out = tmp_path / "stdout.txt"
    proc = run_to_file(out, "scripted", "EUR", printing=True)
    assert child_outcome(proc.returncode, proc.stderr) == {"result": "None", "through_sys_stdout": ""}
    assert out.read_text(encoding="utf-8") == "printed before\n" + SCRIPTED + "printed after\n"


class FlushRecorder:
    """A sys.stdout whose flush writes a mark straight to descriptor 1."""

    def write(self, text):
        return len(text)

    def flush(self):
        os.write(1, b"flushed\n")


class FlushFails(FlushRecorder):
    def flush(self):
        raise ValueError("I/O operation on closed file.")


class NoFlush:
    def write(self, text):
        return len(text)


@pytest.mark.parametrize("stdout, written, error", [
    (FlushRecorder(), "flushed\n" + FRESH, None),
    (NoFlush(), FRESH, None),
    ("deleted", FRESH, None),
    (FlushFails(), "", ValueError),
], ids=["flushed_first", "without_flush", "deleted", "flush_fails"])
def test_sys_stdout_is_flushed_before_the_report(capfd, monkeypatch, stdout, written, error):
    bt = kc.Backtest(kc.Ctx(kc.Ohlcv.from_bars([])))
    if stdout == "deleted":
        monkeypatch.delattr(sys, "stdout")
    else:
        monkeypatch.setattr(sys, "stdout", stdout)
    if error:
        with pytest.raises(error):
            bt.display()
    else:
        assert bt.display() is None
    monkeypatch.undo()
    assert capfd.readouterr().out == written


def write_failure(outcome):
    assert outcome["through_sys_stdout"] == ""
    return outcome["error"], outcome["errno"]


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_failed_write_raises_os_error():
    proc = run_to_file("/dev/full", "scripted", "EUR")
    assert write_failure(child_outcome(proc.returncode, proc.stderr)) == (
        f"OSError: [Errno {errno.ENOSPC}] {os.strerror(errno.ENOSPC)}", errno.ENOSPC)


def test_broken_pipe_raises_broken_pipe_error():
    read_end, write_end = os.pipe()
    os.close(read_end)  # nobody reads: the write fails with EPIPE
    try:
        proc = subprocess.run(child_args("scripted", "EUR"), env=child_env(None), stdout=write_end,
                              stderr=subprocess.PIPE, text=True, timeout=60)
    finally:
        os.close(write_end)
    assert write_failure(child_outcome(proc.returncode, proc.stderr)) == (
        f"BrokenPipeError: [Errno {errno.EPIPE}] {os.strerror(errno.EPIPE)}", errno.EPIPE)


def test_without_standard_output_nothing_is_written(tmp_path):
    # Started with descriptor 1 closed, so sys.stdout is None; the file the
    # program opens then becomes descriptor 1, and must not get the report.
    out = tmp_path / "stdout.txt"
    proc = run_to_file(out, "scripted", "EUR", printing=True, preexec_fn=lambda: os.close(1))
    outcome = child_outcome(proc.returncode, proc.stderr)
    assert (outcome["error"], outcome["errno"]) == (f"OSError: [Errno {errno.EBADF}] {os.strerror(errno.EBADF)}",
                                                    errno.EBADF)
    assert out.read_bytes() == b""


# Child code: fills the pipe on standard output, which nobody reads, so that a write blocks.
FILL_STDOUT_PIPE = r"""
flags = fcntl.fcntl(1, fcntl.F_GETFL)
fcntl.fcntl(1, fcntl.F_SETFL, flags | os.O_NONBLOCK)
try:
    while True:
        os.write(1, b"x" * 4096)
except BlockingIOError:
    pass
fcntl.fcntl(1, fcntl.F_SETFL, flags)
"""

INTERRUPTED_CHILD = r"""
import fcntl, os, signal, sys
import kelvane_core as kc
from backtest_bars import bars_of

bt = kc.Backtest(kc.Ctx(kc.Ohlcv.from_bars(bars_of([(100.0, 100.0), (100.0, 104.0)]))))
""" + FILL_STDOUT_PIPE + r"""

def stop(*_):
    raise TimeoutError("interrupted")

signal.signal(signal.SIGALRM, stop)
signal.alarm(1)
try:
    bt.display()
    sys.stderr.write("finished")
except TimeoutError as e:
    sys.stderr.write(f"{type(e).__name__}: {e}")
"""


def test_a_write_blocked_on_a_full_pipe_runs_the_signal_handlers():
    # Ctrl-C, or any handler that raises, ends a report waiting on a reader that never reads.
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.run([sys.executable, "-c", INTERRUPTED_CHILD], env=child_env(None), stdout=write_end,
                              stderr=subprocess.PIPE, text=True, timeout=30)
    finally:
        os.close(read_end)
        os.close(write_end)
    assert (proc.returncode, proc.stderr) == (0, "TimeoutError: interrupted")


PARTLY_WRITTEN_CHILD = r"""
import fcntl, os, signal, sys, termios
import kelvane_core as kc

signal.signal(signal.SIGINT, signal.default_int_handler)
sym = kc.Sym()
sym.currency = "USDT-PERP"  # a report of 4,159 bytes: more than the one page left free
bt = kc.Backtest(kc.Ctx(kc.Ohlcv.from_bars([]), sym))
read_end = int(sys.argv[1])
""" + FILL_STDOUT_PIPE + r"""
os.read(read_end, 4096)
queued = int.from_bytes(fcntl.ioctl(read_end, termios.FIONREAD, b"\0" * 4), sys.byteorder)
os.close(read_end)
sys.stderr.write(f"{queued}\n")
sys.stderr.flush()
try:
    bt.display()
    sys.stderr.write("finished")
except KeyboardInterrupt:
    sys.stderr.write("KeyboardInterrupt")
"""


def queued_bytes(read_end):
    return int.from_bytes(fcntl.ioctl(read_end, termios.FIONREAD, b"\0" * 4), sys.byteorder)


def test_ctrl_c_ends_a_report_blocked_after_a_partial_write():
    # One page of the pipe is free: the report's first write fills it and
    # returns short, and the next one waits for a reader that never reads.
    read_end, write_end = os.pipe()
    proc = subprocess.Popen([sys.executable, "-c", PARTLY_WRITTEN_CHILD, str(read_end)], env=child_env(None),
                            stdout=write_end, stderr=subprocess.PIPE, text=True, pass_fds=(read_end,))
    try:
        os.close(write_end)
        queued_before = int(proc.stderr.readline())
        # The report has taken the free page once more is queued than was left
        # (the deadline only keeps a pipe of other pages from waiting forever).
        deadline = time.monotonic() + 30
        while queued_bytes(read_end) <= queued_before and proc.poll() is None and time.monotonic() < deadline:
            select.select([], [], [], 0.01)
        proc.send_signal(signal.SIGINT)
        try:
            _, err = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            err = "still writing 30 s after SIGINT"
    finally:
        proc.kill()
        proc.wait()
        os.close(read_end)
    assert (proc.returncode, err) == (0, "KeyboardInterrupt")
