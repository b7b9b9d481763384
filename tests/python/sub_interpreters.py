"""Running code in a legacy sub-interpreter; imports nothing of ours, so that a fresh process can
use it before kelvane_core is loaded."""
import importlib
import sys


def sub_interpreter_runner():
    """A function that runs code in a new sub-interpreter, and the name of what it uses.

    The private module was renamed in 3.13. Both get the legacy configuration: since 3.12
    an isolated interpreter refuses the module itself, before its initialiser could run.
    """
    for name in ("_interpreters", "_xxsubinterpreters"):
        try:
            interpreters = importlib.import_module(name)
        except ImportError:
            continue
        if name == "_interpreters":
            create = lambda: interpreters.create("legacy")  # noqa: E731
        elif sys.version_info >= (3, 12):
            create = lambda: interpreters.create(isolated=False)  # noqa: E731
        else:
            create = interpreters.create

        def run(code):
            interp = create()
            try:
                interpreters.run_string(interp, code)
            finally:
                interpreters.destroy(interp)

        return run, name
    try:
        import _testcapi
    except ImportError:
        return None, "neither _interpreters, _xxsubinterpreters nor _testcapi can be imported"
    return _testcapi.run_in_subinterp, "_testcapi"
