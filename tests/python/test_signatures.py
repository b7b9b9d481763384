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

import kelvane_core as kc
import _lib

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


if __name__ == "__main__":
    GOLDEN.write_text(rendered(), encoding="utf-8")
    print(f"wrote {GOLDEN}", file=sys.stderr)
