"""mypy as a user runs it on their own files: in a directory of its own, with an empty configuration and no
added search path, so that it reads only what is installed (both modules' stubs among it)."""
import os
import subprocess
import sys


def run_mypy(directory, files, *flags):
    """mypy's result over `files` (names in `directory`), with its cache in that directory."""
    (directory / "mypy.ini").write_text("[mypy]\n", encoding="utf-8")
    env = {k: v for k, v in os.environ.items() if k not in ("MYPYPATH", "PYTHONPATH")}
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--config-file", "mypy.ini", "--cache-dir", str(directory / "cache"),
         "--show-error-codes", "--no-error-summary", "--no-color-output", *flags, *files],
        cwd=directory, env=env, capture_output=True, text=True, timeout=300)
