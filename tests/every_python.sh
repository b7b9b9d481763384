#!/usr/bin/env bash
# Installs one built wheel with its test extra into a virtual environment per CPython
# found under pyenv, and runs pytest in each.
# Usage: tests/every_python.sh WHEEL VENVS_DIR MINOR...   (MINOR such as 3.10)
# Environment: PYENV_ROOT (default ~/.pyenv); KELVANE_FUZZ_CALLS is passed on to pytest;
# PYTEST_WORKERS (default: one per core) is the number of pytest-xdist workers.
set -uo pipefail

wheel=$(realpath "$1")
venvs=$2
shift 2
cd "$(dirname "$0")/.."
versions_dir=${PYENV_ROOT:-$HOME/.pyenv}/versions
# The installed package must be the one under test, not a build tree on the path.
unset PYTHONPATH

failed=()
ran=0
started=$SECONDS
for minor in "$@"; do
  # Plain releases only: a free-threaded build (such as 3.13.0t) cannot load the stable ABI.
  found=$(ls -d "$versions_dir/$minor".* 2>/dev/null | grep -E "/$minor\.[0-9]+$" | sort -V)
  if [ -z "$found" ]; then
    echo "== CPython $minor: absent (no $versions_dir/$minor.*), not tested"
    continue
  fi
  for root in $found; do
    version=$(basename "$root")
    venv=$venvs/$version
    echo "== CPython $version ($root/bin/python3), venv $venv"
    t0=$SECONDS
    if ! { "$root/bin/python3" -m venv "$venv" &&
           "$venv/bin/python" -m pip install -q "$wheel[test]" &&
           "$venv/bin/python" -m pip install -q --force-reinstall --no-deps "$wheel"; }; then
      echo "== CPython $version: installing failed"
      failed+=("$version")
      continue
    fi
    "$venv/bin/python" -c 'import pandas, numpy; print("   pandas", pandas.__version__, "numpy", numpy.__version__)'
    "$venv/bin/python" -m pytest -q -p no:cacheprovider -n "${PYTEST_WORKERS:-auto}" --dist worksteal tests/python || failed+=("$version")
    ran=$((ran + 1))
    echo "== CPython $version: $((SECONDS - t0)) s"
  done
done

echo "== $ran interpreters in $((SECONDS - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed on: ${failed[*]}"
  exit 1
fi
if [ $ran -eq 0 ]; then
  echo "== no CPython found under $versions_dir"
  exit 1
fi
