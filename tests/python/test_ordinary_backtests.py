"""Everyday backtests give what they gave when recorded: trades, sizes, prices, bar indices, equity.

Since the record was made, the sizes that fills give to trades (what is left of a trade after a partial
close, the part closed off it, the leftover of an order that opens a trade) are rounded at the order
book's step, a millionth of a contract, as the position is. So a size may be the recorded one rounded at
that step, its profit and the equity move with it by float noise, and a flat position is 0.0 where -0.0
was recorded. Everything else is exact, and bit for bit under the instrument that rounds nothing.
"""
import json
import math
import pathlib

import pytest

from ordinary_backtests import CASES, run

RECORDED = json.loads((pathlib.Path(__file__).parent / "data" / "ordinary_backtests.json").read_text())
SIZE_STEP = 1e6
NUDGE = 2.0 ** -52


def c_round(x):
    """Halves away from zero, as the engine rounds (Python's round takes halves to even)."""
    return math.copysign(math.floor(abs(x) + 0.5), x)


def at_book_step(size):
    return c_round(size * SIZE_STEP + NUDGE) / SIZE_STEP if math.isfinite(size) else size


def same_size(new, old, rounded):
    return new == old or (rounded and math.isclose(new, at_book_step(old), rel_tol=1e-15, abs_tol=0.0))


def same_trades(new, old, rounded):
    assert len(new) == len(old)
    for (size, pnl, *events), (old_size, old_pnl, *old_events) in zip(new, old):
        assert events == old_events  # ids, bar indices and prices exactly
        assert same_size(size, old_size, rounded), (size, old_size)
        assert math.isclose(pnl, old_pnl, rel_tol=1e-9, abs_tol=1e-9), (pnl, old_pnl)


def agrees(new, old):
    rounded = old["instrument"] != "unrounded"
    same_trades(new["closed"], old["closed"], rounded)
    same_trades(new["open"], old["open"], rounded)
    assert same_size(new["position_size"], old["position_size"], rounded)
    assert math.copysign(1.0, new["position_size"]) == 1.0 or new["position_size"] != 0.0
    for key in ("equity", "net_equity"):
        assert len(new[key]) == len(old[key])
        assert all(math.isclose(a, b, rel_tol=1e-12) for a, b in zip(new[key], old[key])), key


def test_the_record_holds_every_case():
    assert [c["seed"] for c in RECORDED] == list(range(CASES))


@pytest.mark.parametrize("chunk", range(8))
def test_ordinary_backtests_agree_with_the_record(chunk):
    for recorded in RECORDED[chunk::8]:
        new = json.loads(json.dumps(run(recorded["seed"])))
        assert new["seed"] == recorded["seed"] and new["instrument"] == recorded["instrument"]
        try:
            agrees(new, recorded)
        except AssertionError as e:
            raise AssertionError(f"seed {recorded['seed']}: {e}") from e


def test_the_unrounded_instrument_agrees_bit_for_bit():
    for recorded in RECORDED:
        if recorded["instrument"] == "unrounded":
            assert json.loads(json.dumps(run(recorded["seed"]))) == recorded, recorded["seed"]
