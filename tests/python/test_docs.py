"""Every Python block of the README and of docs/*.md runs as written: on its own, from the project
root, in a fresh interpreter. A block that is not meant to run is fenced as ```text."""
import pytest

from child_python import run_python
from doc_blocks import ROOT, documented_blocks

BLOCKS = documented_blocks()


@pytest.mark.parametrize("block", [block for _, block in BLOCKS],
                         ids=[f"{path.relative_to(ROOT)}:{block.line}" for path, block in BLOCKS])
def test_python_block_runs_as_written(block):
    run_python(block.code, cwd=ROOT)
