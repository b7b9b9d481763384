"""Writes src/core/report/unprintable_chars.inc: the code points for which str.isprintable()
is false (general categories Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs but for the ASCII space),
as sorted closed ranges, from the Unicode database of the Python running it.

Run it with the newest CPython at hand, so the table is of the newest Unicode version:
    python3 tools/gen_unprintable_chars.py
"""
import pathlib
import platform

from code_point_table import ranges_where, render, write

TARGET = pathlib.Path(__file__).resolve().parent.parent / "src" / "core" / "report" / "unprintable_chars.inc"

if __name__ == "__main__":
    what = f" (Python {platform.python_version()}): the code points str.isprintable() rejects"
    write(TARGET, render("gen_unprintable_chars.py", what, ranges_where(lambda c: not c.isprintable())))
