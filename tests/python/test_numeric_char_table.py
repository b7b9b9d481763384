"""The numeric-character table that splits a time-frame text, against unicodedata.

Any non-ASCII character makes a time-frame text Unknown whichever part it lands in, so
the table cannot be told through Timeframe.from_str: its data is read from the source
here, and its lookup is tested by the native suite.
"""
import pathlib
import re
import unicodedata

import pytest

TABLE_FILE = pathlib.Path(__file__).resolve().parents[2] / "src" / "core" / "numeric_chars.inc"
NUMERIC = {"Nd", "Nl", "No"}


def read_table():
    text = TABLE_FILE.read_text(encoding="ascii")
    version = re.search(r"^// Unicode (\d+\.\d+\.\d+):", text, re.M).group(1)
    ranges = [(int(a, 16), int(b, 16)) for a, b in re.findall(r"\{0x([0-9A-F]+), 0x([0-9A-F]+)\}", text)]
    return version, ranges


def version_key(text):
    return tuple(int(part) for part in text.split("."))


TABLE_VERSION, RANGES = read_table()
TABLE_IS_NEWER = version_key(TABLE_VERSION) > version_key(unicodedata.unidata_version)
TABLE_IS_OLDER = version_key(TABLE_VERSION) < version_key(unicodedata.unidata_version)


def in_table():
    return {cp for first, last in RANGES for cp in range(first, last + 1)}


def hexes(cps):
    return [f"U+{cp:04X}" for cp in sorted(cps)[:20]]


def test_ranges_are_sorted_disjoint_and_merged():
    assert RANGES
    assert all(first <= last <= 0x10FFFF for first, last in RANGES)
    # Merged: a gap of at least one code point between neighbours.
    assert all(prev[1] + 1 < nxt[0] for prev, nxt in zip(RANGES, RANGES[1:]))


def test_every_numeric_character_is_in_the_table():
    if TABLE_IS_OLDER:
        pytest.skip(f"Unicode {unicodedata.unidata_version} is newer than the table's {TABLE_VERSION}: "
                    "characters added since cannot be told from missing ones")
    numeric = {cp for cp in range(0x110000) if unicodedata.category(chr(cp)) in NUMERIC}
    assert hexes(numeric - in_table()) == []


def test_every_table_character_is_numeric():
    wrong = set()
    for cp in in_table():
        category = unicodedata.category(chr(cp))
        # A character the table's newer Unicode assigned is still unassigned here.
        if TABLE_IS_NEWER and category == "Cn":
            continue
        if category not in NUMERIC:
            wrong.add(cp)
    assert hexes(wrong) == []


def test_only_ascii_digits_among_ascii():
    assert [cp for cp in in_table() if cp < 0x80] == list(range(ord("0"), ord("9") + 1))
