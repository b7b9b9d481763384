"""Every Python block of the README and of docs/*.md runs as written: on its own, from the project
root, in a fresh interpreter that can import the package and what is installed beside it, and nothing
of the source tree (no test helper, no tool). A block that is not meant to run is fenced as ```text."""
import os
import pathlib
import subprocess
import sys

import pytest

import _lib
import kelvane_core
from doc_blocks import ROOT, documented_blocks

BLOCKS = documented_blocks()
# Where this interpreter found the package: the installed one, or the build that a sanitized run puts first.
PACKAGE_PATH = os.pathsep.join(dict.fromkeys(str(pathlib.Path(m.__file__).parent) for m in (kelvane_core, _lib)))


def run_block(code, directory):
    """`code` run as a script of its own from `directory`, with the project root as the working directory.
    A script's own directory heads the import path, where the working directory would under -c; only
    Python 3.11 can leave it out (-P), and the package must run from 3.10."""
    script = directory / "block.py"
    script.write_text(code, encoding="utf-8")
    env = {**os.environ, "PYTHONPATH": PACKAGE_PATH}
    return subprocess.run([sys.executable, str(script)], cwd=ROOT, env=env, capture_output=True, text=True,
                          timeout=120)


@pytest.mark.parametrize("block", [block for _, block in BLOCKS],
                         ids=[f"{path.relative_to(ROOT)}:{block.line}" for path, block in BLOCKS])
def test_python_block_runs_as_written(block, tmp_path):
    run = run_block(block.code, tmp_path)
    assert run.returncode == 0, run.stderr


# A test helper, the test directory, a tool and the source copy of the _lib loader.
@pytest.mark.parametrize("module", ["backtest_bars", "tests.python.backtest_bars", "indicator_table", "python._lib"])
def test_a_block_imports_nothing_of_the_source_tree(module, tmp_path):
    run = run_block(f"import {module}\n", tmp_path)
    assert run.returncode != 0 and "ModuleNotFoundError" in run.stderr, run.stderr
