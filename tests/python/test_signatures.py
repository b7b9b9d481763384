"""Every text signature of both modules, pinned in signatures.txt.

Each line of the file is "<qualified name>\t<__text_signature__>": every
class of a module's __all__ (and the iterator class Ohlcv hands out), each
of its methods and static methods, and every module function. After a
deliberate change, regenerate the file with

    .venv/bin/python tests/python/test_signatures.py
"""
import difflib
import inspect
import pathlib
import sys

import pytest

import kelvane_core as kc
import _lib
from backtest_bars import backtest, rising

GOLDEN = pathlib.Path(__file__).with_name("signatures.txt")
REGENERATE = f".venv/bin/python tests/python/{pathlib.Path(__file__).name}"


def hidden_classes():
    """Classes a module hands out without listing them in __all__."""
    return {"kelvane_core.OhlcvIter": type(iter(kc.Ohlcv()))}


def class_entries(qualified, cls):
    yield qualified, cls
    # Dunders are the interpreter's own slot wrappers.
    for name in sorted(n for n in vars(cls) if not n.startswith("__")):
        member = getattr(cls, name)
        if inspect.isroutine(member):
            yield f"{qualified}.{name}", member


def entries():
    """(qualified name, object) of every class and routine pinned, in registration order."""
    for module in (kc, _lib):
        for name in module.__all__:
            obj = getattr(module, name)
            qualified = f"{module.__name__}.{name}"
            if isinstance(obj, type):
                yield from class_entries(qualified, obj)
            else:
                yield qualified, obj
    for qualified, cls in hidden_classes().items():
        yield from class_entries(qualified, cls)


def rendered():
    return "".join(f"{name}\t{obj.__text_signature__}\n" for name, obj in entries())


def test_every_text_signature_matches_the_golden_file():
    want, got = GOLDEN.read_text(encoding="utf-8"), rendered()
    if got != want:
        diff = "".join(difflib.unified_diff(want.splitlines(True), got.splitlines(True), GOLDEN.name, "introspected"))
        raise AssertionError(f"text signatures differ from {GOLDEN.name}:\n{diff}\n"
                             f"if the change is meant, regenerate the file: {REGENERATE}")


def test_every_text_signature_reads_as_positional_or_keyword_parameters():
    for name, obj in entries():
        text = obj.__text_signature__
        if text is None:
            continue
        params = list(inspect.signature(obj).parameters.values())
        if text.startswith("($self"):
            assert params[0].name == "self" and params[0].kind is inspect.Parameter.POSITIONAL_ONLY, name
            params = params[1:]
        assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in params), name


def receivers():
    """An instance of every class whose methods are pinned, by qualified name."""
    bt = backtest(rising(3))
    bt.signal_list([kc.Signal.Size(1.0), kc.Signal.Hold()])
    (trade,) = bt.open_trades
    objects = [kc.Timeframe.Days(1), kc.Sym(), kc.SymKind.Stock(), kc.Ohlcv(), kc.Ctx(), trade, trade.entry,
               kc.TradeDirection.Long, bt, kc.Signal.Hold(), kc.OhlcvBar(), kc.CtxSkip.end(), iter(kc.Ohlcv())]
    objects += [getattr(_lib, name)(kc.Ctx()) for name in _lib.__all__ if isinstance(getattr(_lib, name), type)]
    return {f"{type(o).__module__}.{type(o).__name__}".replace("builtins.", "_lib."): o for o in objects}


TOO_MANY = tuple(range(9))  # more positional arguments than any binding takes


# Every binding's argument errors name the binding itself, whichever other
# name shares its module or class.
@pytest.mark.parametrize("qualified, obj", [e for e in entries() if e[1].__text_signature__ is not None],
                         ids=lambda v: v if isinstance(v, str) else "")
def test_every_binding_names_itself_in_its_argument_errors(qualified, obj):
    owner, _, name = qualified.rpartition(".")
    if isinstance(obj, type):
        call = obj
    elif obj.__text_signature__.startswith("($self"):
        call = getattr(receivers()[owner], name)
    else:
        call = obj
    with pytest.raises(TypeError) as caught:
        call(*TOO_MANY)
    message = str(caught.value)
    if not message.startswith("No constructor defined for "):
        assert message.startswith(f"{obj.__name__}() takes "), message


if __name__ == "__main__":
    GOLDEN.write_text(rendered(), encoding="utf-8")
    print(f"wrote {GOLDEN}", file=sys.stderr)
