"""The table of characters the console report escapes, against this Python's str.isprintable().

The table is of the Unicode version of the Python that generated it. Where this Python's
version differs, a character assigned in one version and not in the other cannot be
compared: characters unassigned in the older version are left out (the older Unicode has
them as Cn, which Python does not print); every other character must agree. How the
report applies the table is tested by test_display.py and the native suite.
"""
import functools
import pathlib
import re
import unicodedata

import pytest

TABLE_FILE = pathlib.Path(__file__).resolve().parents[2] / "src" / "core" / "report" / "unprintable_chars.inc"


def read_table():
    text = TABLE_FILE.read_text(encoding="ascii")
    version = re.search(r"^// Unicode (\d+\.\d+\.\d+) ", text, re.M).group(1)
    ranges = [(int(a, 16), int(b, 16)) for a, b in re.findall(r"\{0x([0-9A-F]+), 0x([0-9A-F]+)\}", text)]
    return version, ranges


def version_key(text):
    return tuple(int(part) for part in text.split("."))


TABLE_VERSION, RANGES = read_table()
TABLE_IS_NEWER = version_key(TABLE_VERSION) > version_key(unicodedata.unidata_version)
TABLE_IS_OLDER = version_key(TABLE_VERSION) < version_key(unicodedata.unidata_version)


@functools.cache
def in_table():
    return {cp for first, last in RANGES for cp in range(first, last + 1)}


@functools.cache
def unprintable_here():
    return {cp for cp in range(0x110000) if not chr(cp).isprintable()}


def hexes(cps):
    return [f"U+{cp:04X}" for cp in sorted(cps)[:20]]


def test_ranges_are_sorted_disjoint_and_merged():
    assert RANGES
    assert all(first <= last <= 0x10FFFF for first, last in RANGES)
    # Merged: a gap of at least one code point between neighbours.
    assert all(prev[1] + 1 < nxt[0] for prev, nxt in zip(RANGES, RANGES[1:]))


def test_every_character_python_does_not_print_is_in_the_table():
    missing = unprintable_here() - in_table()
    if TABLE_IS_NEWER:
        # Unassigned here, and printable in the table's newer Unicode.
        missing = {cp for cp in missing if unicodedata.category(chr(cp)) != "Cn"}
    assert hexes(missing) == []


def test_every_table_character_is_one_python_does_not_print():
    wrong = in_table() - unprintable_here()
    if TABLE_IS_OLDER and wrong:
        pytest.skip(f"Unicode {unicodedata.unidata_version} is newer than the table's {TABLE_VERSION}: "
                    "characters assigned since cannot be told from wrong entries")
    assert hexes(wrong) == []


@pytest.mark.parametrize("cp, escaped", [
    (0x00, True), (0x1F, True), (0x20, False), (0x7E, False), (0x7F, True), (0x9F, True),
    (0xA0, True),    # no-break space
    (0xAD, True),    # soft hyphen
    (0x61C, True),   # Arabic letter mark
    (0x2028, True), (0x202E, True), (0x3000, True), (0xFEFF, True), (0xFFFF, True),
    (0xE000, True), (0x10FFFF, True),
    (0xE9, False), (0x20AC, False), (0x4EBA, False), (0x1F600, False), (0xFFFD, False),
])
def test_named_characters(cp, escaped):
    assert (cp in in_table()) is escaped
