# make test   configure, build and run every test
# make demo   check the example catalog and replay the example session
# make asan   the tests again with AddressSanitizer and UndefinedBehaviorSanitizer
# make fuzz   build the libFuzzer targets and run each for FUZZ_SECONDS (default 60)
# make valgrind  the memory proof under memcheck: no error, no byte lost
# make bench  the benchmarks in Release: each path against its floor, as a table
# make format-check  every source as .clang-format lays it out
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
VALGRIND_BUILD ?= build-valgrind
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 60

BUILD_PACKAGES := cmake make g++ clang pkg-config libxml2-dev android-liblog-dev \
	android-libbase-dev libgtest-dev libgmock-dev libclang-rt-14-dev valgrind \
	libbenchmark-dev clang-format

.PHONY: deps test asan demo fuzz valgrind bench format-check clean

deps:
	@scripts/deps.sh $(BUILD_PACKAGES)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

test: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target zan-gt-tool
	$(BUILD)/tools/zan-gt check examples/device/system/etc/whitelistedapps.xml
	$(BUILD)/tools/zan-gt replay --root examples/device examples/device/session.replay

# clang here, g++ in `test`: CI proves both compilers build clean.
asan: deps
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZAN_GT_SANITIZE=address,undefined
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: fuzz-build
	scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

valgrind: deps
	cmake -S . -B $(VALGRIND_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(VALGRIND_BUILD) -j $(JOBS) --target memory_proof_test
	LD_LIBRARY_PATH=$(VALGRIND_BUILD)/testing/lib valgrind --error-exitcode=1 --leak-check=full \
		--show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
		$(VALGRIND_BUILD)/tests/memory_proof_test

# The table goes to stdout; the same run's JSON to $(BENCH_BUILD)/bench.json.
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DZAN_GT_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target zan_gt_bench
	$(BENCH_BUILD)/bench/zan_gt_bench --benchmark_out=$(BENCH_BUILD)/bench.json \
		--benchmark_out_format=json

format-check: deps
	git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(VALGRIND_BUILD) $(BENCH_BUILD) $(TSAN_BUILD)

# make fuzz-long  every fuzz target at once on FUZZ_JOBS cores for FUZZ_LONG_SECONDS
FUZZ_LONG_SECONDS ?= 1200
FUZZ_JOBS ?= $(shell nproc)
.PHONY: fuzz-build fuzz-long
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DZAN_GT_SANITIZE=address,undefined -DZAN_GT_FUZZ=ON -DZAN_GT_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz-long: fuzz-build
	scripts/fuzz_long.sh $(FUZZ_BUILD) $(FUZZ_LONG_SECONDS) $(FUZZ_JOBS)

# make tsan  the concurrent lookups under ThreadSanitizer (clang): the README's promise to hosts
TSAN_BUILD ?= build-tsan
.PHONY: tsan
tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZAN_GT_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target concurrent_lookup_test
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD)/tests/concurrent_lookup_test
