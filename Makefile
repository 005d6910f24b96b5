# The project's builds, top to bottom: settings, then one target per way of building and
# testing. `make help` lists every target.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
VALGRIND_BUILD ?= build-valgrind
BENCH_BUILD ?= build-bench
RELEASE_BUILD ?= build-release
TSAN_BUILD ?= build-tsan
BP_BUILD ?= build-bp
SEPOLICY_BUILD ?= build-sepolicy
# A tree's system/sepolicy; the platform policy kept beside the project is the default.
SEPOLICY_TREE ?= ../shared/platform/sepolicy
# SELF_TEST=0 leaves out the device checks' tables of broken copies, for a quick run on one
# change; CI keeps them.
SELF_TEST ?= 1
# Cross builds go to $(CROSS_BUILD)-arm64 and $(CROSS_BUILD)-armhf.
CROSS_BUILD ?= build
FUZZ_SECONDS ?= 60
FUZZ_LONG_SECONDS ?= 1200
FUZZ_JOBS ?= $(shell nproc)

# npm installs the SARIF validator the tests use; a machine with its own npm needs no package.
# Set before the list below, which := expands at once.
NPM_PACKAGE := $(if $(shell command -v npm),,npm)
BUILD_PACKAGES := cmake make g++ clang pkg-config libxml2-dev android-liblog-dev \
	android-libbase-dev libgtest-dev libgmock-dev libclang-rt-14-dev valgrind \
	libbenchmark-dev clang-format libjsoncpp-dev android-libziparchive-dev \
	$(NPM_PACKAGE)

.PHONY: help deps test asan demo fuzz fuzz-build fuzz-long valgrind bench bench-replay format-check clean \
	test-release test-arm64 test-armhf bp-check sepolicy-check device-check tsan

# Quiet output: make prints no "Entering directory" lines, CMake no status or per-file lines
# (the compiler's own messages still show), ctest only failures and its summary.
MAKEFLAGS += --no-print-directory
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c
QUIET_CMAKE := --log-level=WARNING -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF
CTEST_QUIET := | grep --line-buffered -vE '^ *(Start +[0-9]+: |[0-9]+/[0-9]+ Test +.[0-9]+: .* Passed)'
step = @printf '== %s\n' "$(1)"

help:
	@printf '%s\n' \
	  'make test          configure, build and run every test (g++, $(BUILD))' \
	  'make demo          check the example catalog and replay the example session' \
	  'make asan          the tests again with AddressSanitizer and UndefinedBehaviorSanitizer (clang)' \
	  'make tsan          the concurrent lookups under ThreadSanitizer (clang)' \
	  'make fuzz          build the libFuzzer targets and run each for FUZZ_SECONDS ($(FUZZ_SECONDS))' \
	  'make fuzz-build    build the libFuzzer targets only' \
	  'make fuzz-long     every fuzz target on at most FUZZ_JOBS cores for about FUZZ_LONG_SECONDS (in turns when the targets outnumber the cores)' \
	  'make valgrind      the memory proof under memcheck: no error, no byte lost' \
	  'make bench         the benchmarks in Release: each path against its floor, as a table' \
	  'make bench-replay  replay'"'"'s peak memory and time at two script sizes, with and without --trace, and --events at two sizes of each shape' \
	  'make format-check  every source as .clang-format lays it out' \
	  'make test-release  every test in an optimised (Release) g++ build' \
	  'make test-arm64    cross-build for arm64 and run every test under qemu-user' \
	  'make test-armhf    the same for 32-bit arm' \
	  'make device-check  every device-facing check: bp-check and sepolicy-check (SELF_TEST=0: without their tables of broken copies)' \
	  'make bp-check      Android.bp as bpfmt lays it out and loaded with Debian'"'"'s packaged Soong, zan-gt.mk included with GNU make, the library compiled with clang under Android.bp'"'"'s flags' \
	  'make sepolicy-check  sepolicy/ built into the platform policy of SEPOLICY_TREE, the platform'"'"'s own policy checks, what the device must grant, and gamed.rc' \
	  'make deps          install the build packages that are missing' \
	  'make clean         remove every build folder' \
	  'make help          this list'

deps:
	@scripts/deps.sh $(BUILD_PACKAGES)

$(BUILD)/CMakeCache.txt: | deps
	$(call step,configure $(BUILD): g++ RelWithDebInfo)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(QUIET_CMAKE)

test: deps $(BUILD)/CMakeCache.txt
	$(call step,build $(BUILD))
	@cmake --build $(BUILD) -j $(JOBS)
	@scripts/sarif_tool.sh $(BUILD)/sarif-tool
	$(call step,test $(BUILD))
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_QUIET)

demo: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target zan-gt-tool
	$(BUILD)/tools/zan-gt check examples/device/system/etc/whitelistedapps.xml
	$(BUILD)/tools/zan-gt replay --root examples/device --trace $(BUILD)/session.trace.json \
		examples/device/session.replay
	@echo "trace: $(BUILD)/session.trace.json (open it in a trace viewer: docs/replay.md)"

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
	LD_LIBRARY_PATH=$(VALGRIND_BUILD)/sim/lib valgrind --error-exitcode=1 --leak-check=full \
		--show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
		$(VALGRIND_BUILD)/tests/memory_proof_test

# The table goes to stdout and to $(BENCH_BUILD)/bench.md; the same run's JSON to
# $(BENCH_BUILD)/bench.json.
bench: deps
	$(call step,build $(BENCH_BUILD): Release)
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DZAN_GT_TESTS=OFF $(QUIET_CMAKE)
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target zan_gt_bench
	$(call step,run the benchmarks)
	@$(BENCH_BUILD)/bench/zan_gt_bench --benchmark_out=$(BENCH_BUILD)/bench.json \
		--benchmark_out_format=json | tee $(BENCH_BUILD)/bench.md

# The built tool as a user runs it; its table to stdout, status 1 when a bound is not met.
bench-replay: deps
	$(call step,build $(BENCH_BUILD): Release)
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DZAN_GT_TESTS=OFF $(QUIET_CMAKE)
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target zan_gt_replay_scaling
	$(call step,replay at two script sizes, and --events in its shapes at two sizes)
	@$(BENCH_BUILD)/bench/zan_gt_replay_scaling

format-check: deps
	git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(VALGRIND_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD) \
		$(CROSS_BUILD)-arm64 $(CROSS_BUILD)-armhf $(BP_BUILD) $(TSAN_BUILD) $(SEPOLICY_BUILD)

# An optimised g++ build: -O3 finds warnings that RelWithDebInfo's -O2 does not.
test-release: deps
	$(call step,configure and build $(RELEASE_BUILD): g++ Release)
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release $(QUIET_CMAKE)
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)
	$(call step,test $(RELEASE_BUILD))
	@ctest --test-dir $(RELEASE_BUILD) --output-on-failure -j $(JOBS) $(CTEST_QUIET)

# The device's CPUs: Debian's cross compilers and :ARCH dev packages (scripts/deps.sh adds the
# architecture to dpkg), every test run under qemu-user, which binfmt also hands the programs
# that the tests start.
CROSS_TRIPLE_arm64 := aarch64-linux-gnu
CROSS_TRIPLE_armhf := arm-linux-gnueabihf
QEMU_CPU_arm64 := aarch64
QEMU_CPU_armhf := arm
cross_packages = crossbuild-essential-$(1) qemu-user qemu-user-binfmt libxml2-dev:$(1) \
	android-liblog-dev:$(1) android-libbase-dev:$(1) libgtest-dev:$(1) libgmock-dev:$(1) \
	libjsoncpp-dev:$(1) android-libziparchive-dev:$(1)
# $(1): the Debian architecture.
define cross_test
$(call step,install the $(1) toolchain and packages)
@scripts/deps.sh cmake make pkg-config $(call cross_packages,$(1))
@scripts/binfmt.sh $(QEMU_CPU_$(1))
$(call step,configure and build $(CROSS_BUILD)-$(1): $(CROSS_TRIPLE_$(1))-g++ RelWithDebInfo)
@cmake -S . -B $(CROSS_BUILD)-$(1) -DCMAKE_TOOLCHAIN_FILE=cmake/$(CROSS_TRIPLE_$(1)).cmake \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo $(QUIET_CMAKE)
@cmake --build $(CROSS_BUILD)-$(1) -j $(JOBS)
$(call step,test $(CROSS_BUILD)-$(1) under qemu-$(QEMU_CPU_$(1)))
@ctest --test-dir $(CROSS_BUILD)-$(1) --output-on-failure -j $(JOBS) $(CTEST_QUIET)
endef

test-arm64:
	$(call cross_test,arm64)

test-armhf:
	$(call cross_test,armhf)

bp-check:
	@scripts/deps.sh blueprint-tools
	$(call step,bpfmt -d Android.bp)
	@diff=$$(bpfmt -d Android.bp) && [ -z "$$diff" ] || { echo "$$diff"; exit 1; }
	$(call step,load Android.bp with Soong's module types; zan-gt.mk with GNU make; compile the library with clang)
	@SELF_TEST=$(SELF_TEST) scripts/bpcheck.sh $(BP_BUILD)

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DZAN_GT_SANITIZE=address,undefined -DZAN_GT_FUZZ=ON -DZAN_GT_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz-long: fuzz-build
	scripts/fuzz_long.sh $(FUZZ_BUILD) $(FUZZ_LONG_SECONDS) $(FUZZ_JOBS)

tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZAN_GT_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target concurrent_lookup_test
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD)/tests/concurrent_lookup_test

# The platform's own checkers build from their sources beside the project; the mutation table
# then proves the check refuses what the platform refuses. SEPOLICY_VENDOR_DIRS (a device's
# vendor policy folders) and SEPOLICY_VENDOR_PROPERTY_CONTEXTS reach the check from the
# environment.
SEPOLICY_TOOLS ?= ../shared/platform/sepolicy-tools
SEPOLICY_PACKAGES := m4 checkpolicy python3 g++ libsepol-dev android-libselinux-dev \
	android-libbase-dev
# A check that cannot run fails, naming each folder it lacks.
sepolicy-check:
	@missing=0; \
	[ -d "$(SEPOLICY_TREE)" ] || { echo "sepolicy-check: SEPOLICY_TREE=$(SEPOLICY_TREE): no such folder (a tree's system/sepolicy)" >&2; missing=1; }; \
	[ -d "$(SEPOLICY_TOOLS)" ] || { echo "sepolicy-check: SEPOLICY_TOOLS=$(SEPOLICY_TOOLS): no such folder (the platform checkers' sources: sepolicy/tests, sepolicy/tools, property_service)" >&2; missing=1; }; \
	exit $$missing
	@scripts/deps.sh $(SEPOLICY_PACKAGES)
	$(call step,build the platform's policy checkers from $(SEPOLICY_TOOLS))
	@scripts/sepolicy/build_tools.sh $(SEPOLICY_TOOLS) $(SEPOLICY_BUILD)/tools
	$(call step,build sepolicy/ into $(SEPOLICY_TREE) and run the platform's checks)
	@scripts/sepolicy_check.sh $(SEPOLICY_TREE) $(SEPOLICY_TOOLS) $(SEPOLICY_BUILD)/tools sepolicy \
		$(SEPOLICY_BUILD)/check
ifneq ($(SELF_TEST),0)
	$(call step,the check refuses each broken copy of sepolicy/)
	@scripts/sepolicy_check_test.sh $(SEPOLICY_TREE) $(SEPOLICY_TOOLS) $(SEPOLICY_BUILD)/tools \
		sepolicy $(SEPOLICY_BUILD)/mutations
endif

# Every device-facing check; each runs even when one before it fails, and the target fails if
# any did.
device-check:
	@failed=(); \
	$(MAKE) bp-check || failed+=(bp-check); \
	$(MAKE) sepolicy-check || failed+=(sepolicy-check); \
	if [ $${#failed[@]} -gt 0 ]; then echo "device-check: failed: $${failed[*]}" >&2; exit 1; fi; \
	echo "device-check: bp-check and sepolicy-check passed$(if $(filter 0,$(SELF_TEST)), (without their self-test tables),)"
