"""mypy's stubtest over both modules, against the stubs installed with the package.

stubtest reads each runtime signature from its text signature. There an indicator's
length, factor or flag shows the default None, which stands for leaving the argument
out; the _lib stub shows the value the argument then takes. The next and collect of
each indicator with such a parameter are therefore left out of stubtest by exact name,
and checked here instead: the same parameters, in the same order and of the same kind,
at runtime and in the stub; each default the same, but where the indicator table gives
one, which the stub shows and the runtime shows as None. Any report of stubtest fails
the run, whatever its wording.

    .venv/bin/python tests/check_stubs.py
"""
import ast
import importlib
import inspect
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
from indicator_table import read_table  # noqa: E402

METHODS = ("next", "collect")


def installed_stub(module):
    """The stub of a module as installed beside it, which is the one stubtest and type checkers read."""
    for entry in sys.path:
        path = pathlib.Path(entry or ".") / f"{module}-stubs" / "__init__.pyi"
        if entry and path.is_file():
            return path
    raise FileNotFoundError(f"no installed {module}-stubs on {sys.path}")


def stub_parameters(stub_classes, class_name, method):
    """(name, default as the stub writes it, or None) of each parameter after self; None when the stub
    has no such method."""
    cls = stub_classes.get(class_name)
    node = next((n for n in cls.body if isinstance(n, ast.FunctionDef) and n.name == method), None) if cls else None
    if node is None:
        return None
    if node.args.posonlyargs or node.args.vararg or node.args.kwonlyargs or node.args.kwarg:
        raise ValueError(f"{class_name}.{method}: the stub has parameters other than plain ones")
    args = node.args.args[1:]
    defaults = [None] * (len(args) - len(node.args.defaults)) + [ast.unparse(d) for d in node.args.defaults]
    return [(a.arg, d) for a, d in zip(args, defaults)]


def runtime_parameters(cls, method):
    """(name, default as the stub would write it, or None) of each parameter after self."""
    params = list(inspect.signature(getattr(cls, method)).parameters.values())[1:]
    if any(p.kind is not inspect.Parameter.POSITIONAL_OR_KEYWORD for p in params):
        raise ValueError(f"{cls.__name__}.{method}: the runtime has parameters other than plain ones")
    return [(p.name, None if p.default is inspect.Parameter.empty else
             "..." if p.default is Ellipsis else repr(p.default)) for p in params]


def defaults_faults(table, lib, stub_classes):
    """What differs between the runtime and the stub in the methods left out of stubtest."""
    faults = []
    for indicator in table:
        shown = {p.name: repr(p.default) for p in indicator.params if p.default is not None}
        for method in METHODS:
            where = f"_lib.{indicator.class_name}.{method}"
            try:
                runtime = runtime_parameters(getattr(lib, indicator.class_name), method)
                found = stub_parameters(stub_classes, indicator.class_name, method)
            except (AttributeError, ValueError) as e:
                faults.append(f"{where}: {e}")
                continue
            if found is None:
                faults.append(f"{where}: the stub has no such method")
                continue
            faults += [f"{where}: the runtime default of {name} is not None" for name in shown
                       if dict(runtime).get(name) != "None"]
            expected = [(name, shown.get(name, default)) for name, default in runtime]
            if found != expected:
                faults.append(f"{where}: the stub has {found}, the runtime and the table give {expected}")
    return faults


def left_out(table):
    """stubtest's allowlist: the exact name of each method whose defaults are checked here."""
    return [re.escape(f"_lib.{i.class_name}.{m}") for i in table if any(p.default is not None for p in i.params)
            for m in METHODS]


def main():
    table = read_table()
    lib = importlib.import_module("_lib")
    stub_classes = {n.name: n for n in ast.parse(installed_stub("_lib").read_text(encoding="utf-8")).body
                    if isinstance(n, ast.ClassDef)}
    faults = defaults_faults(table, lib, stub_classes)
    allowlist = left_out(table)
    # Run away from the source tree, so that only the installed stubs and modules are found.
    with tempfile.TemporaryDirectory() as away:
        (pathlib.Path(away) / "allowlist.txt").write_text("\n".join(allowlist) + "\n", encoding="utf-8")
        # An allowlisted name that stubtest has nothing to report on is no fault: this check covers it.
        run = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--concise", "--allowlist", "allowlist.txt",
                              "--ignore-unused-allowlist", "kelvane_core", "_lib"],
                             cwd=away, capture_output=True, text=True)
    if run.returncode != 0 or faults:
        print("stubtest: the stubs differ from the modules:", run.stdout, run.stderr, *faults, sep="\n")
        return 1
    print(f"stubtest: kelvane_core and _lib match their stubs; the defaults of {len(allowlist)} indicator methods "
          "match the indicator table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
