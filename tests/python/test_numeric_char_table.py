"""The numeric-character table that splits a time-frame text, against unicodedata.

Any non-ASCII character makes a time-frame text Unknown whichever part it lands in, so
the table cannot be told through Timeframe.from_str: its data is read from the source
here, and its lookup is tested by the native suite.
"""
import unicodedata

import pytest

from code_point_tables import CodePointTable, hexes

TABLE = CodePointTable("core/numeric_chars.inc")
NUMERIC = {"Nd", "Nl", "No"}


def test_ranges_are_sorted_disjoint_and_merged():
    assert TABLE.ranges_are_sorted_disjoint_and_merged()


def test_every_numeric_character_is_in_the_table():
    if TABLE.is_older:
        pytest.skip(f"Unicode {unicodedata.unidata_version} is newer than the table's {TABLE.version}: "
                    "characters added since cannot be told from missing ones")
    numeric = {cp for cp in range(0x110000) if unicodedata.category(chr(cp)) in NUMERIC}
    assert hexes(numeric - TABLE.members()) == []


def test_every_table_character_is_numeric():
    wrong = set()
    for cp in TABLE.members():
        category = unicodedata.category(chr(cp))
        # A character the table's newer Unicode assigned is still unassigned here.
        if TABLE.is_newer and category == "Cn":
            continue
        if category not in NUMERIC:
            wrong.add(cp)
    assert hexes(wrong) == []


def test_only_ascii_digits_among_ascii():
    assert [cp for cp in TABLE.members() if cp < 0x80] == list(range(ord("0"), ord("9") + 1))
