"""Loads the indicator module from the one kelvane_core library file.

Wheels cannot carry a second name for the library, and a copy would load a
second image with its own type objects; loading the same file under the name
``_lib`` shares one image, so an indicator accepts a ``kelvane_core.Ctx``.
"""
import importlib.machinery as _machinery
import importlib.util as _util
import sys as _sys


def _load():
    spec = _util.find_spec("kelvane_core")
    if spec is None or not spec.origin:
        raise ImportError("kelvane_core library not found")
    loader = _machinery.ExtensionFileLoader("_lib", spec.origin)
    lib_spec = _util.spec_from_file_location("_lib", spec.origin, loader=loader)
    module = _util.module_from_spec(lib_spec)
    loader.exec_module(module)
    return module


_sys.modules[__name__] = _load()
