"""The Python code blocks of the project's Markdown files: fenced blocks whose info string names Python."""
import dataclasses
import pathlib
import re
import textwrap

ROOT = pathlib.Path(__file__).resolve().parents[2]

PYTHON = {"python", "py", "python3"}
FENCE = re.compile(r"^(?P<indent> *)(?P<fence>```+|~~~+)\s*(?P<info>[^`\s]*)")
HEADING = re.compile(r"^#+\s+(.*?)\s*$")


@dataclasses.dataclass(frozen=True)
class Block:
    line: int     # of the opening fence, from 1
    heading: str  # the section it stands in ("" before the first heading)
    code: str


def python_blocks(path):
    blocks, heading, lines = [], "", path.read_text(encoding="utf-8").splitlines()
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            if title := HEADING.match(lines[i]):
                heading = title.group(1)
            i += 1
            continue
        fence = opening.group("fence")
        end = next((j for j in range(i + 1, len(lines)) if lines[j].strip().startswith(fence)
                    and not lines[j].strip().strip(fence[0])), len(lines))
        if opening.group("info").lower() in PYTHON:
            blocks.append(Block(i + 1, heading, textwrap.dedent("\n".join(lines[i + 1:end])) + "\n"))
        i = end + 1
    return blocks


def documented_blocks():
    """(file, block) for every Python block of the README and of docs/*.md, in order."""
    documents = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
    return [(path, block) for path in documents for block in python_blocks(path)]
