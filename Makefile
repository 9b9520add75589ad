# The two commands of the README: `make run` and `make test`; `make bench` for the figures.
NPROC := $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
TEST := build/test
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)

.PHONY: run test bench deps release release-config release-server test-build fuzz-build soak fuzz format check-format clean

deps:
	@tools/install_deps.sh

release-config: deps
	@cmake -S . -B $(RELEASE) $(GEN) -DCMAKE_BUILD_TYPE=Release -DVW_TESTS=OFF -DVW_BENCH=ON -DVW_SOAK=ON >/dev/null

release: release-config
	@cmake --build $(RELEASE) -j $(NPROC)

# What `make test` needs of the release build: the server a hotel runs, which the browser roads, the
# crawl and the unwind-table check test, and the crawl program.
release-server: release-config
	@cmake --build $(RELEASE) -j $(NPROC) --target VireltanWeb

run: release
	$(RELEASE)/src/VireltanWeb --start-folder "$(CURDIR)"

# Line tables are all a sanitizer report needs; full debug information made the test build
# several times larger than a small machine's disk. Line tables hold no variable locations, yet the
# optimiser still tracks them for every function unless told not to: about half of the test build's
# compile time, for nothing it emits.
# The test build names the release build's folder: its server is the one the browser roads and the
# crawl drive (`make test` builds it first).
test-build: deps
	@cmake -S . -B $(TEST) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -gz -O1 -fno-var-tracking" -DVW_SANITIZE=ON -DVW_BENCH=OFF -DVW_RELEASE_DIR="$(CURDIR)/$(RELEASE)" >/dev/null
	@cmake --build $(TEST) -j $(NPROC)

test: release-server test-build fuzz-build
	tools/with_postgres.sh tools/run_tests.sh $(TEST)
	VW_FUZZ_PARALLEL=$(NPROC) tools/run_fuzz.sh short

# The parsers that take outside input, built with clang's libFuzzer in a build of their own.
fuzz-build: deps
	@tools/build_fuzz.sh

# The long forms: the soak and crash tests for minutes on each engine, every fuzz target for longer.
# The soak's figures are the release server's; the crash test hunts faults under the sanitizers.
soak: release test-build
	tools/with_postgres.sh $(RELEASE)/tests/soak/soak --long
	tools/with_postgres.sh $(TEST)/tests/soak/crash --long

fuzz: fuzz-build
	tools/run_fuzz.sh long

bench: release
	tools/with_postgres.sh tools/run_benchmarks.sh $(RELEASE)/bench
	tools/with_postgres.sh $(RELEASE)/tests/soak/soak --short

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

check-format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
