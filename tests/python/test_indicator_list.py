"""The reader of the indicator list (src/lib/indicators.def) finds the rows the C++ preprocessor finds,
however they are spaced, split or commented, and refuses any other text at its line: a row it skipped
would leave an indicator out of the stub and the reference without a word."""
import re
import shutil
import subprocess
import sys

import pytest

from stub_reading import ROOT

sys.path.insert(0, str(ROOT / "tools"))
from indicator_table import TableError, read_list  # noqa: E402

ACCEPTED = {
    "no spaces": "INDICATOR(averages,sma)\n",
    "trailing line comment": "INDICATOR(averages, sma)  // the plain mean\n",
    "trailing block comment": "INDICATOR(averages, sma) /* the plain mean */\n",
    "spaces everywhere": "\t INDICATOR ( averages , sma ) \n",
    "two on a line": "INDICATOR(averages, sma) INDICATOR(averages, ema)\n",
    "split over lines": "INDICATOR(averages,\n          sma)\n",
    "comment inside": "INDICATOR /* mean */ (averages, // first\n sma)\n",
    "commented-out rows": "// INDICATOR(averages, ema)\n/* INDICATOR(averages, rma)\n   later */\nINDICATOR(averages, sma)\n",
    "joined by a backslash": "INDI\\\nCATOR(averages, sma)\n",
    "a comment that ends in a backslash and a space": "// see below \\ \nINDICATOR(averages, ema)\nINDICATOR(averages, sma)\n",
    "no final newline": "INDICATOR(averages, sma)",
    "only comments": "// none yet\n\n",
    "the project's list": (ROOT / "src" / "lib" / "indicators.def").read_text(encoding="utf-8"),
}

# (text, the line the error names)
REFUSED = {
    "a semicolon": ("INDICATOR(averages, sma);\n", 1),
    "one argument": ("INDICATOR(averages)\n", 1),
    "three arguments": ("INDICATOR(averages, sma, ema)\n", 1),
    "a directive": ("INDICATOR(averages, sma)\n#if 0\nINDICATOR(averages, ema)\n#endif\n", 2),
    "a stray word": ("INDICATOR(averages, sma)\n\nsma\n", 3),
    "a qualified family": ("INDICATOR(averages, sma)\nINDICATOR(kv::averages, ema)\n", 2),
    "a string argument": ('INDICATOR("averages", sma)\n', 1),
    "another macro name": ("indicator(averages, sma)\n", 1),
    "cut short": ("INDICATOR(averages, sma)\nINDICATOR(averages,\n", 2),
    "an unclosed comment": ("INDICATOR(averages, sma)\n/* INDICATOR(averages, ema)\n", 2),
    "after a joined line": ("INDI\\\nCATOR(averages, sma)\nema\n", 3),
}


def preprocessed_rows(directory):
    """The rows the C++ preprocessor expands from the list in `directory`; nothing else may be left."""
    source = '#define INDICATOR(family, name) @family name@\n#include "indicators.def"\n'
    out = subprocess.run([shutil.which("c++") or "c++", "-E", "-P", "-x", "c++", "-I", str(directory), "-"],
                         input=source, capture_output=True, text=True, check=True).stdout
    rows = re.findall(r"@(\w+) (\w+)@", out)
    assert not re.sub(r"@\w+ \w+@", "", out).strip(), out
    return rows


@pytest.mark.skipif(shutil.which("c++") is None, reason="no C++ compiler to compare with")
@pytest.mark.parametrize("text", ACCEPTED.values(), ids=ACCEPTED.keys())
def test_every_row_the_preprocessor_expands_is_read(tmp_path, text):
    listing = tmp_path / "indicators.def"
    listing.write_text(text, encoding="utf-8")
    assert read_list(listing) == preprocessed_rows(tmp_path)


@pytest.mark.parametrize("text, line", REFUSED.values(), ids=REFUSED.keys())
def test_any_other_text_is_refused_at_its_line(tmp_path, text, line):
    listing = tmp_path / "indicators.def"
    listing.write_text(text, encoding="utf-8")
    with pytest.raises(TableError, match=rf"^indicators\.def:{line}: "):
        read_list(listing)
