"""Writes src/core/numeric_chars.inc: the code points whose Unicode general category
is Nd, Nl or No, as sorted closed ranges, from the unicodedata of the Python running it.

Run it with the newest CPython at hand, so the table is of the newest Unicode version:
    python3 tools/gen_numeric_chars.py
"""
import pathlib
import unicodedata

from code_point_table import ranges_where, render, write

NUMERIC_CATEGORIES = {"Nd", "Nl", "No"}
TARGET = pathlib.Path(__file__).resolve().parent.parent / "src" / "core" / "numeric_chars.inc"

if __name__ == "__main__":
    ranges = ranges_where(lambda c: unicodedata.category(c) in NUMERIC_CATEGORIES)
    write(TARGET, render("gen_numeric_chars.py", ": general categories Nd, Nl and No", ranges))
