"""Every Python block of the README and of docs/*.md runs as written: on its own, from the project
root, in a fresh interpreter. A block that is not meant to run is fenced as ```text."""
import pathlib

import pytest

from child_python import run_python
from doc_blocks import python_blocks

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCUMENTS = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
BLOCKS = [(path, block) for path in DOCUMENTS for block in python_blocks(path)]


@pytest.mark.parametrize("block", [block for _, block in BLOCKS],
                         ids=[f"{path.relative_to(ROOT)}:{block.line}" for path, block in BLOCKS])
def test_python_block_runs_as_written(block):
    run_python(block.code, cwd=ROOT)
