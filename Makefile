# Thin wrapper over the CMake presets. `make demo` and `make test` work on a
# fresh Debian 12 machine: both install what they need first, the demo only
# what its two executables need, the tests everything.
JOBS ?= $(shell nproc)

.PHONY: setup setup-tests build build-demo test test-asan test-tsan test-clang fuzz demo package format clean

setup:
	scripts/setup

setup-tests:
	scripts/setup --tests

build: setup-tests
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# Label `package` packs this build into a Debian package and runs it from a
# scratch root: the package is checked without a build of its own.
test-asan: setup-tests
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Only the packages with concurrent code are built under ThreadSanitizer; the
# preset's label filter runs just their tests. A test binary is named after its
# package (the first argument of kavrilo_package), not always its directory.
# The development server's test (tools/devserver) is one more.
TSAN_TARGETS = $(shell grep -l 'LABELS.*concurrency' src/*/CMakeLists.txt | xargs grep -ho '^kavrilo_package.[a-z_]*' | sed 's/^kavrilo_package.//; s/$$/_test/')
TSAN_TARGETS += devserver_test

test-tsan: setup-tests
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target $(TSAN_TARGETS)
	ctest --preset tsan -j $(JOBS)

# The second compiler: the whole tree and its unit tests built with clang.
test-clang: setup-tests
	cmake --preset clang >/dev/null
	cmake --build --preset clang -j $(JOBS)
	ctest --preset clang -j $(JOBS) -L unit

# Each libFuzzer harness briefly (about a minute in all), from its seeds.
fuzz: setup-tests
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	scripts/fuzz

# The whole suite under AddressSanitizer/UBSan, the concurrency tests under
# ThreadSanitizer, the clang build's unit tests and a short fuzzing pass.
test: test-asan test-tsan test-clang fuzz

# The demo runs the command line, the development server and the simulated
# network's faulty peers: the `cli` preset builds those three alone, without
# the window, the tests or the benchmarks.
build-demo: setup
	cmake --preset cli >/dev/null
	cmake --build --preset cli -j $(JOBS)

# SCENARIO=NAME runs it in one of the simulated network's faulty worlds
# (scripts/simnet scenarios).
demo: build-demo
	scripts/demo $(if $(SCENARIO),--scenario $(SCENARIO))

# The Debian package, build/package/kavrilo_<version>_amd64.deb, from a build
# of its own (the `package` preset: no tests, Debian's hardening flags), then
# checked by lintian as the archive would check it.
package: setup-tests
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack -G DEB
	lintian --fail-on error build/package/kavrilo_*_amd64.deb

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
