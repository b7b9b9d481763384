"""Inputs that Python code can fake or make hostile: modules replaced while they are read,
stand-ins for numpy's array type, hostile keys in sys.modules, an array far larger than
memory. Each is read safely: a module stays alive while it is read, a stand-in takes the
element path, and an error raised on the way (a failing key comparison, a copy that cannot
be made) propagates at once. Each case runs in its own interpreter: a fault would crash the
process, and the setups change interpreter-wide state (sys.modules, numpy's attributes, the
memory limit)."""
import os
from types import SimpleNamespace as Cols

import pytest

import _lib
import kelvane_core as kc
from child_python import run_python


def three_bars():
    return kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(open=1.0, high=1.0, low=1.0, close=1.0, volume=1.0)] * 3))


# Calls that look the array types up, each given range(3).
LOOKUPS = """
import types
import kelvane_core as kc, _lib
ctx = lambda: kc.Ctx(kc.Ohlcv.from_bars([kc.OhlcvBar(open=1.0, high=1.0, low=1.0, close=1.0, volume=1.0)] * 3))
CALLS = [lambda: _lib.Incr_fn_sma_a116cc(ctx()).collect(range(3), 2),
         lambda: kc.expectancy(range(3)),
         lambda: kc.Ohlcv.from_pandas(types.SimpleNamespace(close=range(3))).close]
"""


def lookup_results():
    return repr([_lib.Incr_fn_sma_a116cc(three_bars()).collect(range(3), 2), kc.expectancy(range(3)),
                 kc.Ohlcv.from_pandas(Cols(close=range(3))).close])


@pytest.mark.parametrize("replaced_on", ["Series", "NaT"])
def test_a_module_replaced_while_its_attributes_are_read_stays_alive(replaced_on):
    # A lazy-import shim puts the real module in its place on first use, which frees the
    # shim while the lookup is still reading from it.
    out = run_python(LOOKUPS + f"""
import importlib, sys
real = importlib.import_module("pandas")

class LazyModule(types.ModuleType):
    def __getattr__(self, name):
        if name == {replaced_on!r}:
            sys.modules[self.__name__] = real
        return getattr(real, name)

results = []
for call in CALLS:
    sys.modules["pandas"] = LazyModule("pandas")
    results.append(call())
print(repr(results))
""")
    assert out == lookup_results()


def test_a_failing_key_comparison_in_sys_modules_propagates():
    out = run_python(LOOKUPS + """
import sys

class Key(str):  # compared with "pandas" when pandas is looked up
    def __hash__(self):
        return hash("pandas")

    def __eq__(self, other):
        raise KeyboardInterrupt

key = Key("not pandas")
sys.modules[key] = types.ModuleType("not pandas")
for call in CALLS:
    try:
        call()
        print("no error")
    except KeyboardInterrupt:
        print("KeyboardInterrupt")
del sys.modules[key]
""")
    assert out.split() == ["KeyboardInterrupt"] * 3


FAKE_INTERFACE = '{"typestr": "<f8", "strides": None, "shape": (1 << 20,), "data": (16, False), "version": 3}'

# Stand-ins for numpy's array: each claims a million floats at an address nothing was
# allocated at. (setup, the stand-in, the element path's message for it)
STAND_INS = {
    "module attribute rebound to type": (
        "numpy.ndarray = type",
        f"type('Fake', (), {{'__array_interface__': {FAKE_INTERFACE}}})",
        "'type' object cannot be converted to 'Sequence'"),
    "module attribute rebound to a C type with instance attributes": (
        "numpy.ndarray = types.SimpleNamespace",
        f"types.SimpleNamespace(__array_interface__={FAKE_INTERFACE}, ndim=1, dtype=numpy.dtype('f8'))",
        "'SimpleNamespace' object cannot be converted to 'Sequence'"),
    "module attribute rebound to a class made in Python": (
        f"numpy.ndarray = type('ndarray', (), {{'__array_interface__': {FAKE_INTERFACE}, 'ndim': 1}})",
        "numpy.ndarray()",
        "'ndarray' object cannot be converted to 'Sequence'"),
    "a class carrying the interface": (
        "",
        f"type('Fake', (), {{'__array_interface__': {FAKE_INTERFACE}, 'ndim': 1}})()",
        "'Fake' object cannot be converted to 'Sequence'"),
}


@pytest.mark.parametrize("case", STAND_INS.values(), ids=STAND_INS)
def test_a_stand_in_for_numpys_array_takes_the_element_path(case):
    setup, stand_in, message = case
    out = run_python(f"""
import types
import numpy
import kelvane_core as kc
{setup}
for call in (kc.expectancy, lambda v: kc.Ohlcv.from_pandas(types.SimpleNamespace(close=v))):
    try:
        call({stand_in})
        print("no error")
    except TypeError as e:
        print(e)
""")
    assert out.splitlines() == [f"argument 'pnl': {message}", message]


def test_a_memory_error_of_a_bulk_read_propagates_at_once():
    # The copy of eight tebibytes fails at once; reading the same array element by element
    # would fill memory first. The peak memory tells the two apart, without a clock.
    out = run_python("""
import os, resource, types
import numpy as np
import kelvane_core as kc

def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss >> 10

if os.environ.get("KELVANE_SANITIZED") != "1":  # the sanitizer's shadow memory needs all the address space
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) << 10 for line in status if line.startswith("VmSize:"))
    resource.setrlimit(resource.RLIMIT_AS, (size + (1 << 30), resource.RLIM_INFINITY))
huge = np.broadcast_to(np.float64(1.5), (1 << 40,))
before = peak_mib()
for call in (kc.expectancy, lambda v: kc.Ohlcv.from_pandas(types.SimpleNamespace(close=v))):
    try:
        call(huge)
        print("no error")
    except MemoryError:
        print("MemoryError")
print(peak_mib() - before)
""", env={"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1:max_allocation_size_mb=1024"})
    *errors, grown = out.split()
    assert errors == ["MemoryError"] * 2
    assert int(grown) < 256
