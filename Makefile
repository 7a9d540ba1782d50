# The two commands: `make demo` and `make test`. `make bench` runs the benchmarks against the
# peers. Setup installs only what is missing.
PYTHON ?= python3
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
APT_PACKAGES := build-essential cmake ninja-build pkg-config libre2-dev libboost1.81-dev \
                libgtest-dev zlib1g-dev python3-dev tzdata
PIP_PACKAGES := nanobind scikit-build-core pytest hypothesis networkx numpy pandas pyarrow tqdm mypy
BENCH_PACKAGES := kuzu python-igraph rustworkx
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
PACKAGE_PATH := $(BUILD_DIR)/package
# ccache, when installed, makes rebuilds in several checkouts cheap.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: setup setup-system setup-python build test test-cpp test-python test-networkx demo bench \
        crash-trials clean

setup: setup-system setup-python

setup-system:
	@missing=""; for p in $(APT_PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "Installing system packages:$$missing"; \
	    $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

setup-python:
	@$(PYTHON) -c "import nanobind, scikit_build_core, pytest, hypothesis, networkx, numpy, pandas, pyarrow, tqdm, mypy" 2>/dev/null || \
	    $(PYTHON) -m pip install -q $(PIP_PACKAGES)

build: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_PYTHON=ON $(LAUNCHER) \
	    -DPython_EXECUTABLE=$$(command -v $(PYTHON)) > /dev/null
	@ninja -C $(BUILD_DIR) -j $(JOBS)

test-cpp: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-python: build
	PYTHONPATH=$(PACKAGE_PATH) $(PYTHON) -m pytest -q tests/python

test: test-cpp test-python

# NetworkX's own tests of the functions the korvane backend covers, run on the backend: once
# with the rest falling back to NetworkX, once without (uncovered calls then count as xfail).
NX_TEST_MODULES := link_analysis/tests/test_pagerank.py traversal/tests/test_bfs.py \
    components/tests/test_connected.py components/tests/test_weakly_connected.py \
    components/tests/test_strongly_connected.py components/tests/test_biconnected.py \
    shortest_paths/tests/test_unweighted.py shortest_paths/tests/test_weighted.py \
    centrality/tests/test_betweenness_centrality.py centrality/tests/test_closeness_centrality.py \
    tests/test_core.py tests/test_dag.py tests/test_bridges.py tree/tests/test_mst.py \
    flow/tests/test_maxflow.py community/tests/test_louvain.py \
    community/tests/test_label_propagation.py

test-networkx: build
	@nx=$$($(PYTHON) -c "import networkx, os; print(os.path.dirname(networkx.__file__))"); \
	status=0; for fallback in True ""; do \
	    echo "== NetworkX's tests on the korvane backend, fallback to NetworkX: $${fallback:-no}"; \
	    NETWORKX_TEST_BACKEND=korvane NETWORKX_FALLBACK_TO_NX=$$fallback \
	    PYTHONPATH=$(PACKAGE_PATH) $(PYTHON) -m pytest -q -p no:cacheprovider -W ignore \
	        --rootdir=$$nx $(addprefix $$nx/algorithms/,$(NX_TEST_MODULES)) \
	        > $(BUILD_DIR)/networkx-tests.log 2>&1 || status=1; \
	    grep -E "^(FAILED|ERROR)" $(BUILD_DIR)/networkx-tests.log; tail -1 $(BUILD_DIR)/networkx-tests.log; \
	done; exit $$status

demo: build
	PYTHONPATH=$(PACKAGE_PATH) $(PYTHON) examples/quickstart.py

# Engine micro benchmarks first, then the Python benchmarks against the peers.
bench: build
	@$(PYTHON) -c "import kuzu, igraph, rustworkx" 2>/dev/null || \
	    $(PYTHON) -m pip install -q $(BENCH_PACKAGES)
	@ninja -C $(BUILD_DIR) gql_frontend_bench wal_replay_bench storage_open_bench > /dev/null
	@echo "== GQL front end" && $(BUILD_DIR)/tests/cpp/gql_frontend_bench
	@echo "== log write and recovery" && $(BUILD_DIR)/tests/cpp/wal_replay_bench
	@echo "== opening a checkpointed directory" && $(BUILD_DIR)/tests/cpp/storage_open_bench
	@for b in bench/*_bench.py; do \
	    echo "== $$b"; PYTHONPATH=$(PACKAGE_PATH) $(PYTHON) $$b || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR)

# --- Reliability: sanitizers, fuzzing, crash trials -----------------------------------------
# `make test-sanitize` builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# its own directory and runs both suites; the Python interpreter is not instrumented, so the ASan
# runtime is preloaded (with libstdc++, whose exception entry points ASan must find at start) and
# leak checking is off for it. KORVANE_SANITIZED makes the heaviest
# randomized tests run fewer cases. `make fuzz` and `make crash-trials` run many more cases than
# `make test` does (FUZZ_CASES, CRASH_TRIALS).
SANITIZE_DIR ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
# A forged log record may ask for any amount of memory: refuse sizes no test needs rather than
# let them grow on a shared machine.
SANITIZE_ASAN := abort_on_error=1:max_allocation_size_mb=4096
SANITIZE_UBSAN := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
FUZZ_CASES ?= 20000
CRASH_TRIALS ?= 2000

.PHONY: build-sanitize test-sanitize fuzz crash-trials

build-sanitize: setup
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_PYTHON=ON \
	    $(LAUNCHER) -DPython_EXECUTABLE=$$(command -v $(PYTHON)) > /dev/null
	@ninja -C $(SANITIZE_DIR) -j $(JOBS)

test-sanitize: build-sanitize
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=$(SANITIZE_ASAN) $(SANITIZE_UBSAN) \
	    ctest --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=$(SANITIZE_ASAN):detect_leaks=0 $(SANITIZE_UBSAN) KORVANE_SANITIZED=1 \
	    LD_PRELOAD="$$($(CXX) -print-file-name=libasan.so) $$($(CXX) -print-file-name=libstdc++.so)" \
	    PYTHONPATH=$(SANITIZE_DIR)/package $(PYTHON) -m pytest -q tests/python

# `make test-tsan` builds the engine and the tests of the log, the store and the database with
# ThreadSanitizer in its own directory and runs them: the background load, the sync thread and
# the checkpointer against readers and writers. Slow; not part of `make test`. Thread leaks are
# not reported: the crash tests end forked children on purpose while their threads run.
TSAN_DIR ?= build-tsan
TSAN_TESTS := wal_test wal_checkpoint_test storage_test engine_test

.PHONY: test-tsan

test-tsan: setup
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
	    -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_PYTHON=OFF $(LAUNCHER) > /dev/null
	@ninja -C $(TSAN_DIR) -j $(JOBS) $(TSAN_TESTS)
	@for t in $(TSAN_TESTS); do \
	    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0 $(TSAN_DIR)/tests/cpp/$$t || exit 1; \
	done

# Both fuzzers run to the end and report; the target fails if either found a failure.
fuzz: build
	@status=0; \
	PYTHONPATH=$(PACKAGE_PATH) $(PYTHON) tests/python/query_fuzzer.py --cases $(FUZZ_CASES) || status=1; \
	PYTHONPATH=$(PACKAGE_PATH) $(PYTHON) tests/python/log_fuzzer.py --cases $$(( $(FUZZ_CASES) / 20 )) || status=1; \
	exit $$status

# Two kinds of kill -9 trials: kills while writing, querying and recovering, and kills while
# writing with frequent checkpoints.
crash-trials: build
	PYTHONPATH=$(PACKAGE_PATH) $(PYTHON) tests/python/crash_trials.py --trials $(CRASH_TRIALS)
	PYTHONPATH=$(PACKAGE_PATH) $(PYTHON) tests/python/checkpoint_crash_trials.py $(CRASH_TRIALS)
