"""mypy's stubtest over both modules, against the stubs installed with the package.

stubtest reads each runtime signature from its text signature. There an indicator's
length, factor or flag shows the default None, which stands for leaving the argument
out; the _lib stub shows the value the argument then takes. Those differences, and
only those, are accepted, each one checked against the indicator table; any other
report fails the run.

    .venv/bin/python tests/check_stubs.py
"""
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
from indicator_table import read_table  # noqa: E402

SHOWN_DEFAULT = re.compile(r'_lib\.(\w+)\.(?:next|collect) is inconsistent, runtime parameter "(\w+)" has a default '
                           r"value of None, which is different from stub parameter default (.+)")
ESCAPES = re.compile(r"\x1b\[[0-9;]*m")


def table_defaults():
    """(class name, parameter name) -> the default as the stub writes it."""
    return {(i.class_name, p.name): repr(p.default) for i in read_table() for p in i.params if p.default is not None}


def main():
    # Run away from the source tree, so that only the installed stubs and modules are found.
    with tempfile.TemporaryDirectory() as away:
        run = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--concise", "kelvane_core", "_lib"],
                             cwd=away, capture_output=True, text=True)
    defaults = table_defaults()
    shown, other = 0, []
    for line in (ESCAPES.sub("", raw) for raw in run.stdout.splitlines() + run.stderr.splitlines()):
        m = SHOWN_DEFAULT.fullmatch(line)
        if m and defaults.get((m[1], m[2])) == m[3]:
            shown += 1
        elif line.strip():
            other.append(line)
    if other or (run.returncode != 0 and not shown):
        print("stubtest: the stubs differ from the modules:", *other, sep="\n")
        return 1
    print(f"stubtest: kelvane_core and _lib match their stubs ({shown} indicator defaults shown where the "
          "text signature shows None)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
