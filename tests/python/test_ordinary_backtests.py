"""Everyday backtests give exactly what they gave when recorded: trades, sizes, prices, bar indices,
equity. A difference is either a fault or a change of behaviour to account for and re-record (see
ordinary_backtests.py)."""
import json
import pathlib

import pytest

from ordinary_backtests import CASES, run

RECORDED = json.loads((pathlib.Path(__file__).parent / "data" / "ordinary_backtests.json").read_text())["cases"]


def test_the_record_holds_every_case():
    assert [c["seed"] for c in RECORDED] == list(range(CASES))


@pytest.mark.parametrize("chunk", range(8))
def test_ordinary_backtests_agree_with_the_record_bit_for_bit(chunk):
    for recorded in RECORDED[chunk::8]:
        assert json.loads(json.dumps(run(recorded["seed"]))) == recorded, recorded["seed"]
