"""Runs every Python benchmark of this folder, each printing its own figures."""
import os
import pathlib
import runpy
import sys

# numpy's BLAS worker threads spin on other cores after use; on a shared
# machine they would take time from the figures being measured.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

here = pathlib.Path(__file__).parent
for script in sorted(here.glob("bench_*.py")):
    print(f"== {script.stem}", flush=True)
    try:
        runpy.run_path(str(script), run_name="__main__")
    except SystemExit as e:
        if e.code not in (0, None):
            print(f"   skipped: {e.code}")
    except ImportError as e:
        print(f"   skipped: {e}")
    sys.stdout.flush()
