# make        builds everything into build/ (the program is build/memocast)
# make test   builds and runs every test, in a normal build and in a sanitizer build
# make fuzz   builds the fuzz targets with clang into build-fuzz/ and runs each for
#             FUZZ_SECONDS (default 60) from a scratch copy of its seeds
# make demo   writes a fresh demo host into demo/, posts into it and shows the result
# make test-interop   runs MEMOCAST beside a real smbd and real SMB1 and SMB2 clients
# make install PREFIX=/usr/local   installs memocast and memotool (stripped), their manual
#             pages, a README of the installed programs with the copyright file and the
#             changelog, and memotool's bash completion; GoogleTest is not needed
# make uninstall   removes what the last make install installed
# make package   builds the .deb of the same files into build-package/ (CPack)
# make check-package   builds the package tree without GoogleTest, checks a stripped
#             install into a scratch prefix and the .deb's file list, and runs lintian
# make bench   builds a release tree in build-bench/, measures MEMOCAST beside its
#              baselines and writes the table into docs/PERFORMANCE.md (a few minutes);
#              make bench BENCH_SHORT=1 checks in seconds that the benchmark runs;
#              BENCH_TMPDIR=DIR works in DIR instead of /dev/shm (a disk, say)
# ./make.sh TARGET... installs the Debian packages that the targets need
#             (tools/packages.txt) when they are missing, then runs make TARGET...
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
# Debian's interpreter, which python3-impacket installs into.
PYTHON ?= $(shell test -x /usr/bin/python3 && echo /usr/bin/python3 || echo python3)

.PHONY: all test test-normal test-asan test-interop fuzz bench demo install uninstall package \
  check-package clean

# Every configure names MEMOCAST_TESTS, so that the ON of a make test that stopped for
# want of GoogleTest is not left in build/'s cache for make, make demo or make install.
all:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMOCAST_STATIC_RUNTIME=ON \
	  -DMEMOCAST_TESTS=$(TESTS)
	cmake --build build -j $(JOBS)

test: test-normal test-asan

# The test builds ask for the tests, so that a missing GoogleTest stops them at once;
# otherwise they are built when GoogleTest is there.
TESTS = AUTO
test-normal: TESTS = ON
test-normal: all
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMEMOCAST_SANITIZE=ON -DMEMOCAST_TESTS=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE slow

fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DMEMOCAST_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	sh tools/fuzz.sh build-fuzz $(FUZZ_SECONDS)

test-interop: all
	$(PYTHON) tests/interop/run_interop.py build

# The benchmark's tree: -O2 without sanitizers, the C++ runtime linked in as make does.
bench:
	sh bench/setup.sh
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMEMOCAST_STATIC_RUNTIME=ON \
	  -DBUILD_TESTING=OFF -DMEMOCAST_BENCH=ON \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
	cmake --build build-bench -j $(JOBS)
	$(PYTHON) bench/run_bench.py build-bench $(if $(BENCH_SHORT),--short) \
	  $(if $(BENCH_TMPDIR),--tmpdir $(BENCH_TMPDIR))

demo: all
	sh tools/demo.sh build demo

# The install's own list is kept apart: any later install of build/ (the install test
# makes one into a scratch prefix) writes over build/install_manifest.txt.
install: all
	cmake --install build --prefix "$(PREFIX)" --strip
	cp build/install_manifest.txt build/installed_files.txt

# The list names the files without DESTDIR: give the same DESTDIR as to make install.
uninstall:
	test -f build/installed_files.txt
	sed 's|^|$(DESTDIR)|' build/installed_files.txt | tr '\n' '\0' | xargs -0 rm -f
	rm -f build/installed_files.txt

# The package tree: a release build without the tests, the C++ runtime linked in as make does.
package:
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DMEMOCAST_STATIC_RUNTIME=ON \
	  -DMEMOCAST_TESTS=OFF
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB

check-package:
	JOBS=$(JOBS) sh tools/check_package.sh build-package

clean:
	rm -rf build build-asan build-bench build-fuzz build-package
