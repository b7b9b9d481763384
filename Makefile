# Front door: `make demo` and `make test` work on a fresh machine.
PYTHON ?= python3
VENV ?= .venv
PY := $(VENV)/bin/python
NATIVE_BUILD := build/native
JOBS ?= $(shell nproc)
# pytest spreads the Python suite over one worker process per core (pytest-xdist); idle
# workers take tests queued for busy ones, so a few long tests do not hold up the end.
PYTEST_WORKERS ?= $(JOBS)
PYTEST := -m pytest -p no:cacheprovider -n $(PYTEST_WORKERS) --dist worksteal
# Every build of the front door treats a compiler warning as an error (a plain pip install does not).
WERROR_PIP := -Ccmake.define.KELVANE_WERROR=ON
# A line before each step that runs long, with its time as measured on 8 cores.
STEP := @echo ">>"
# A Debian package the native builds need, installed (as root) only when it is missing.
apt_install = dpkg -s $(1) >/dev/null 2>&1 || (echo ">> Installing $(2) ($(1)) with apt-get, as root (about 5 s)" \
  && apt-get update -qq && apt-get install -y -qq $(1))

.PHONY: venv install native-deps native test test-pythons wheel demo bench test-asan generate clean

venv: $(VENV)/.deps
$(VENV)/.deps: pyproject.toml
	$(STEP) "Creating $(VENV) and installing pip, scikit-build-core, CMake and Ninja into it (about 8 s)"
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip
	$(PY) -m pip install -q "scikit-build-core>=0.9" cmake ninja
	touch $@

# Builds through CMake (scikit-build-core), incrementally in build/wheel.
install: venv
	$(STEP) "Building kelvane in build/wheel and installing it with the test extra into $(VENV)" \
	  "(about 22 s the first time, a few seconds when little has changed)"
	$(PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/wheel $(WERROR_PIP) ".[test]"

native-deps:
	@$(call apt_install,libgtest-dev,GoogleTest)

native: native-deps venv
	$(STEP) "Building the GoogleTest suites in $(NATIVE_BUILD) (about 16 s the first time, under a second after)"
	$(VENV)/bin/cmake -S . -B $(NATIVE_BUILD) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DKELVANE_BUILD_MODULE=OFF -DKELVANE_NATIVE_TESTS=ON -DKELVANE_WERROR=ON -DKELVANE_PYTEST_PYTHON=$(abspath $(PY)) \
	  -DKELVANE_PYTEST_WORKERS=$(PYTEST_WORKERS) >/dev/null
	$(VENV)/bin/cmake --build $(NATIVE_BUILD) -j $(JOBS)

# Every test: the GoogleTest suites (failures and the count of passed tests), stubtest over the
# installed stubs, then pytest with its progress. The GoogleTest and pytest suites are registered
# with ctest too (`ctest --test-dir build/native`), pytest over the same workers.
test: install native
	./$(NATIVE_BUILD)/native_tests --gtest_brief=1
	$(PY) tests/check_stubs.py
	$(PY) $(PYTEST) tests/python

# The wheel (stable ABI: one build serves every CPython 3.10+).
WHEEL_DIR := build/dist
wheel: venv
	rm -rf $(WHEEL_DIR)
	$(PY) -m pip wheel -q --no-build-isolation --no-deps -Cbuild-dir=build/wheel $(WERROR_PIP) -w $(WHEEL_DIR) .

# pytest under every CPython 3.10+ that pyenv has, each in its own venv with the one wheel
# and the test extra; a line names each minor version that is absent. A shorter fuzz.
PYTHON_MINORS ?= 3.10 3.11 3.12 3.13 3.14
PYTHONS_FUZZ_CALLS ?= 10000
test-pythons: wheel
	KELVANE_FUZZ_CALLS=$(PYTHONS_FUZZ_CALLS) PYTEST_WORKERS=$(PYTEST_WORKERS) tests/every_python.sh $(WHEEL_DIR)/kelvane-*.whl build/pythons \
	  $(PYTHON_MINORS)

# The native tests and the whole pytest suite against a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report aborts the run. The interpreter is not instrumented,
# so the runtime is preloaded (with libstdc++, whose throw it must intercept) and leak
# detection is off: CPython's own allocations would drown ours.
ASAN_BUILD := build/asan
ASAN_ENV = LD_PRELOAD="$(shell g++ -print-file-name=libasan.so) $(shell g++ -print-file-name=libstdc++.so)" \
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  PYTHONPATH=$(abspath $(ASAN_BUILD))/python KELVANE_SANITIZED=1
test-asan: install native-deps
	$(VENV)/bin/cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_SANITIZE=address,undefined -DKELVANE_NATIVE_TESTS=ON \
	  -DKELVANE_WERROR=ON -DPython3_EXECUTABLE=$(abspath $(PY)) >/dev/null
	$(VENV)/bin/cmake --build $(ASAN_BUILD) -j $(JOBS)
	./$(ASAN_BUILD)/native_tests --gtest_brief=1
	$(ASAN_ENV) $(PY) -c "import kelvane_core as m; assert m.__file__.startswith('$(abspath $(ASAN_BUILD))'), m.__file__"
	$(ASAN_ENV) $(PY) $(PYTEST) -q tests/python

# Benchmarks: native (Google Benchmark) and Python side by side with their yardsticks.
bench: install
	@$(call apt_install,libbenchmark-dev,Google Benchmark)
	$(STEP) "Installing the bench extra (TA-Lib, talipp, backtesting.py) into $(VENV) (about 20 s the first time)"
	$(PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/wheel ".[bench]"
	$(STEP) "Building the native benchmarks and the floor extension in build/bench (about 25 s the first time)"
	$(VENV)/bin/cmake -S . -B build/bench -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV)/bin/ninja) \
	  -DKELVANE_BUILD_MODULE=OFF -DKELVANE_BENCH=ON -DPython3_EXECUTABLE=$(abspath $(PY)) >/dev/null
	$(VENV)/bin/cmake --build build/bench -j $(JOBS)
	$(STEP) "Running the native benchmarks (about 5 s), then every bench/bench_*.py (about 3 minutes)"
	./build/bench/native_bench
	PYTHONPATH=build/bench/floor $(PY) bench/run_all.py

# Rewrites every checked-in generated file with its generator (the README's "Generated files").
# The Unicode tables come from the Unicode database of the newest CPython that pyenv has (else
# python3); the _lib stub needs any CPython 3.10+; the indicator reference reads the build, so it
# runs after the other three are built in.
PYENV_ROOT ?= $(HOME)/.pyenv
NEWEST_PYENV_PYTHON := $(shell ls -d $(PYENV_ROOT)/versions/3.* 2>/dev/null | grep -E '/3\.[0-9]+\.[0-9]+$$' | sort -V | tail -n 1)
UNICODE_PYTHON ?= $(if $(NEWEST_PYENV_PYTHON),$(NEWEST_PYENV_PYTHON)/bin/python3,python3)
generate: venv
	$(UNICODE_PYTHON) tools/gen_numeric_chars.py
	$(UNICODE_PYTHON) tools/gen_unprintable_chars.py
	$(PYTHON) tools/gen_lib_stub.py
	@$(MAKE) --no-print-directory install
	$(PY) tools/gen_indicator_reference.py

demo: install
	$(PY) examples/demo.py

clean:
	rm -rf build $(VENV)
