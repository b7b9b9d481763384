"""Reading a generated table of code-point ranges (a `.inc` of `{first, last},` cells under a
header that names its Unicode version), for the tests that check one against unicodedata."""
import pathlib
import re
import unicodedata

SOURCES = pathlib.Path(__file__).resolve().parents[2] / "src"


class CodePointTable:
    def __init__(self, relative_path):
        text = (SOURCES / relative_path).read_text(encoding="ascii")
        self.version = re.search(r"^// Unicode (\d+\.\d+\.\d+)\b", text, re.M).group(1)
        self.ranges = [(int(a, 16), int(b, 16))
                       for a, b in re.findall(r"\{0x([0-9A-F]+), 0x([0-9A-F]+)\}", text)]
        here, table = version_key(unicodedata.unidata_version), version_key(self.version)
        self.is_newer, self.is_older = table > here, table < here
        self._members = None

    def members(self):
        if self._members is None:
            self._members = {cp for first, last in self.ranges for cp in range(first, last + 1)}
        return self._members

    def ranges_are_sorted_disjoint_and_merged(self):
        # Merged: a gap of at least one code point between neighbours.
        return (bool(self.ranges) and all(first <= last <= 0x10FFFF for first, last in self.ranges)
                and all(prev[1] + 1 < nxt[0] for prev, nxt in zip(self.ranges, self.ranges[1:])))


def version_key(text):
    return tuple(int(part) for part in text.split("."))


def hexes(cps):
    return [f"U+{cp:04X}" for cp in sorted(cps)[:20]]
