#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the plain build, the
# sanitizer build (ASan + UBSan), a valgrind pass, the fuzz targets, the
# Windows programs under wine and, in CI, the Debian package. Stops at the
# first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

step() { printf '\n=== %s\n' "$*"; }

step "plain build and tests"
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVK_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

step "sanitizer build (ASan + UBSan) and tests"
cmake -S . -B build-san "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=ON -DTVK_TESTS=ON >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san --output-on-failure -j "$jobs"

step "valgrind (memcheck) over the end-to-end suite"
bash tests/ci/valgrind.sh

step "fuzz targets, each for a bounded time"
bash tests/ci/fuzz.sh

step "Windows programs: cross build, unit and end-to-end tests under wine, zip package"
bash tests/ci/windows.sh

# Installing a package is for a machine of its own, such as CI's; a
# developer's run leaves the system as it is unless asked.
if [ "$(id -u)" -eq 0 ] && { [ "${CI:-}" = true ] || [ "${TVK_TEST_PACKAGE:-}" = 1 ]; }; then
  step "Debian package: build, install, run, remove"
  bash tests/ci/package.sh
else
  step "Debian package: skipped (runs in CI, or as root with TVK_TEST_PACKAGE=1)"
fi

step "all tests passed"
