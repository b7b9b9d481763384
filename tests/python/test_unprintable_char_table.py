"""The table of characters the console report escapes, against this Python's str.isprintable().

The table is of the Unicode version of the Python that generated it. Where this Python's
version differs, a character assigned in one version and not in the other cannot be
compared: characters unassigned in the older version are left out (the older Unicode has
them as Cn, which Python does not print); every other character must agree. How the
report applies the table is tested by test_display.py and the native suite.
"""
import functools
import unicodedata

import pytest

from code_point_tables import CodePointTable, hexes

TABLE = CodePointTable("core/report/unprintable_chars.inc")


@functools.cache
def unprintable_here():
    return {cp for cp in range(0x110000) if not chr(cp).isprintable()}


def test_ranges_are_sorted_disjoint_and_merged():
    assert TABLE.ranges_are_sorted_disjoint_and_merged()


def test_every_character_python_does_not_print_is_in_the_table():
    missing = unprintable_here() - TABLE.members()
    if TABLE.is_newer:
        # Unassigned here, and printable in the table's newer Unicode.
        missing = {cp for cp in missing if unicodedata.category(chr(cp)) != "Cn"}
    assert hexes(missing) == []


def test_every_table_character_is_one_python_does_not_print():
    wrong = TABLE.members() - unprintable_here()
    if TABLE.is_older and wrong:
        pytest.skip(f"Unicode {unicodedata.unidata_version} is newer than the table's {TABLE.version}: "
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
    assert (cp in TABLE.members()) is escaped
