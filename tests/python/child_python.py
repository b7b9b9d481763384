"""Running code in a fresh interpreter, for the cases that could crash the process or
change interpreter-wide state."""
import os
import subprocess
import sys
import textwrap


def run_python(code, env=None, timeout=120, cwd=None):
    """The stripped standard output of `code` run by a fresh interpreter that sees this
    one's import path, in `cwd` (default: this one's); fails on any other end."""
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout, cwd=cwd, env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path), **(env or {})})
    assert proc.returncode == 0, proc.stderr
    return proc.stdout.strip()
