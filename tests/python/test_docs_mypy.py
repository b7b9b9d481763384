"""mypy, as a user runs it with pandas-stubs installed, accepts every Python block of the README and of
docs/*.md against the installed stubs, the bodies of unannotated functions included: no example of the
documents disagrees with a stub. Each block is a module of its own, as it runs on its own."""
import re

from doc_blocks import ROOT, documented_blocks
from installed_mypy import run_mypy

REPORT = re.compile(r"^(?P<file>\w+\.py):(?P<line>\d+):(?P<rest>.*)$")


def test_mypy_accepts_every_documented_python_block(tmp_path):
    blocks = {}
    for path, block in documented_blocks():
        module = re.sub(r"\W", "_", path.relative_to(ROOT).with_suffix("").as_posix().lower()) + f"_{block.line}"
        (tmp_path / f"{module}.py").write_text(block.code, encoding="utf-8")
        blocks[f"{module}.py"] = (path, block)
    assert blocks, "no Python block found"
    result = run_mypy(tmp_path, sorted(blocks), "--check-untyped-defs")
    # Each report names the line of the document: a block's first line follows its opening fence.
    reports = []
    for line in (result.stdout + result.stderr).splitlines():
        m = REPORT.match(line)
        if m and m["file"] in blocks:
            path, block = blocks[m["file"]]
            line = f"{path.relative_to(ROOT)}:{block.line + int(m['line'])}:{m['rest']}"
        reports.append(line)
    assert result.returncode == 0 and not reports, "\n".join(reports)
