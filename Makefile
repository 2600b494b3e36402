# Thin wrapper over CMake + Ninja. Every target installs what it needs first.
BUILD_DIR   ?= build/debug
TEST_DIR    ?= build/test
BENCH_DIR   ?= build/bench
PACKAGE_DIR ?= build/package
JOBS        ?= $(shell nproc)

FUZZ_DIR    ?= build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: all run test bench load fuzz format tidy clean package package-test soak

all:
	scripts/install-deps build
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELVANE_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: all
	scripts/install-deps run
	scripts/run-app $(BUILD_DIR)/src/brelvane

# The tests run against the embedded engine and, on a private PostgreSQL server that this target starts,
# against the server engine as well. A server that does not start fails the target. BRELVANE_TEST_COMPLETE makes
# every test that needs something of the machine (the server, a keyring, a notification area, the right to
# mount) fail when it is missing instead of skipping; whatever was skipped all the same is listed at the end.
# Two more tests check the code itself: clang_format (every C++ file as clang-format writes it) and clang_tidy
# (the checks of .clang-tidy, as make tidy runs them).
test:
	scripts/install-deps build test tidy
	pg=$$(scripts/start-test-postgres) && eval "$$pg" && \
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRELVANE_SANITIZE=ON -DBRELVANE_WERROR=ON \
	    -DBRELVANE_TEST_PG_URI="$$BRELVANE_TEST_PG_URI" -DBRELVANE_TEST_PG_PASSWORD="$$BRELVANE_TEST_PG_PASSWORD" \
	    -DBRELVANE_TEST_COMPLETE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && status=0 && { ctest --output-on-failure -j $(JOBS) || status=$$?; } && \
	    $(CURDIR)/tests/support/report-skips Testing/Temporary/LastTest.log && exit $$status

# The Debian package, build/package/brelvane_<version>_amd64.deb, after its desktop entry and its AppStream
# description have passed Debian's validators.
package:
	scripts/install-deps build package
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELVANE_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	scripts/validate-desktop-files $(PACKAGE_DIR)
	cd $(PACKAGE_DIR) && cpack -G DEB

# Installs the package into a clean Debian 12 root made with debootstrap and starts it there once, headless,
# as a new user (scripts/test-package).
package-test: package
	scripts/install-deps package-test
	scripts/test-package $(PACKAGE_DIR)/brelvane_*_amd64.deb

# The soak run, apart from make test (about 15 minutes): desktop processes killed with SIGKILL at random moments
# while they write, take backups and restore one; after every round the file must pass the engine's checks, hold
# every acknowledged write, and every reported backup must pass. SOAK_ROUNDS and SOAK_MINUTES bound it.
SOAK_ROUNDS  ?= 1000
SOAK_MINUTES ?= 14
soak:
	scripts/install-deps build test
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRELVANE_SANITIZE=ON -DBRELVANE_WERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS) --target brelvane-soak
	QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 $(TEST_DIR)/tests/brelvane-soak $(SOAK_ROUNDS) $(SOAK_MINUTES)

# The benchmarks, each on both engines: the server is the private one that make test starts (a server that does not
# start fails the target). bench/RESULTS.md says what the figures are and holds the last ones.
bench:
	scripts/install-deps build test bench
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELVANE_TESTS=OFF -DBRELVANE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	pg=$$(scripts/start-test-postgres) && eval "$$pg" && \
	export BRELVANE_BENCH_PG_URI="$$BRELVANE_TEST_PG_URI" BRELVANE_BENCH_PG_PASSWORD="$$BRELVANE_TEST_PG_PASSWORD" && \
	$(BENCH_DIR)/bench/brelvane-bench && \
	$(BENCH_DIR)/bench/brelvane-bench-import && \
	$(BENCH_DIR)/bench/brelvane-bench-access

# The load run, apart from make bench: twenty desktop processes on a private PostgreSQL server that this target
# starts (a server that does not start fails the target), then four on a shared encrypted file, each saving,
# updating, deleting, listing, filtering and finding as the windows do, one of them importing a CSV file. Every
# acknowledged write must be in the database once with its last value; the times of each operation, the
# operations in all and the server connections per desktop are printed as markdown (and written to
# $(BENCH_DIR)/load-results.md). LOAD_MINUTES (4) bounds the server's run, LOAD_FILE_MINUTES (as long) the file's;
# LOAD_SHORT=1 runs each for half a minute.
LOAD_MINUTES ?= 4
LOAD_SHORT   ?= 0
load:
	scripts/install-deps build bench test
	pg=$$(scripts/start-test-postgres) && eval "$$pg" && \
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELVANE_TESTS=OFF -DBRELVANE_BENCH=ON && \
	cmake --build $(BENCH_DIR) -j $(JOBS) --target brelvane-bench-load && \
	LOAD_MINUTES=$(LOAD_MINUTES) LOAD_SHORT=$(LOAD_SHORT) LOAD_RESULTS=$(BENCH_DIR)/load-results.md $(BENCH_DIR)/bench/brelvane-bench-load

# Fuzzes the statement building and the filters, then the import readers (CSV, vCard), then the Access reader
# (its header check, libmdb over the file, the import's frame cutting), each for FUZZ_SECONDS
# with libFuzzer; new inputs land in $(FUZZ_DIR)/corpus and $(FUZZ_DIR)/exchange-corpus, the committed seeds in
# fuzz/corpus and fuzz/exchange-corpus are read.
fuzz:
	scripts/install-deps build fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DBRELVANE_TESTS=OFF -DBRELVANE_FUZZ=ON -DBRELVANE_SANITIZE=ON
	cmake --build $(FUZZ_DIR) --target brelvane-fuzz brelvane-fuzz-exchange brelvane-fuzz-access -j $(JOBS)
	mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/exchange-corpus $(FUZZ_DIR)/access-corpus
	$(FUZZ_DIR)/fuzz/brelvane-fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 $(FUZZ_DIR)/corpus fuzz/corpus
	$(FUZZ_DIR)/fuzz/brelvane-fuzz-exchange -max_total_time=$(FUZZ_SECONDS) -max_len=8192 $(FUZZ_DIR)/exchange-corpus \
	    fuzz/exchange-corpus
	$(FUZZ_DIR)/fuzz/brelvane-fuzz-access -max_total_time=$(FUZZ_SECONDS) -max_len=262144 $(FUZZ_DIR)/access-corpus \
	    fuzz/access-corpus

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The checks of .clang-tidy over the project's own sources (src/, tests/, bench/ as a debug build with the tests
# and the benchmarks compiles them), with that build's compile database. Only the build's generated files (moc,
# the engine's fetched headers) are made, not the program. make test runs the same checks as its clang_tidy test.
TIDY_DIR ?= build/tidy
tidy:
	scripts/install-deps build tidy
	cmake -S . -B $(TIDY_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRELVANE_BENCH=ON -DBRELVANE_TEST_TIDY=OFF
	cmake --build $(TIDY_DIR) -j $(JOBS) --target brelvane_sqlcipher \
	    $$(ninja -C $(TIDY_DIR) -t targets all | sed -n 's/^\([A-Za-z0-9_.-]*_autogen\): phony$$/\1/p')
	scripts/run-tidy $(TIDY_DIR) $(JOBS)

clean:
	rm -rf build
