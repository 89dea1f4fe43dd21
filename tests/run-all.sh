#!/usr/bin/env bash
# Builds everything and runs the whole test suite: Release builds with g++
# and with clang++ and their tests, the sanitizer build (ASan + UBSan), a
# valgrind pass, the fuzz targets, the ARM programs under qemu, the Windows
# programs under wine and, in CI, the Debian package. Installs first the
# Debian packages that the wanted steps lack (tests/ci/packages.sh holds
# their list), then checks that their tools work. Stops at the first failure.
#
# Warnings are errors in every build made here (TVK_WERROR). The build
# directories are this script's own (build-gcc/, build-clang/, build-san/,
# ...); build/ is left to the README's build, whatever generator made it.
#
#   TVK_SKIP   steps to leave out, by name, with their packages:
#              e.g. TVK_SKIP="valgrind fuzz"
#   TVK_JOBS   parallel jobs for builds and tests (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TVK_JOBS:-$(nproc)}
export TVK_JOBS=$jobs
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
skip=" ${TVK_SKIP:-} "

wanted() { [[ "$skip" != *" $1 "* ]]; }

# run NAME TITLE COMMAND...: one step, unless TVK_SKIP names it.
run() {
  local name=$1 title=$2
  shift 2
  if wanted "$name"; then
    printf '\n=== %s (%s)\n' "$title" "$name"
    "$@"
  else
    printf '\n=== %s (%s): skipped by TVK_SKIP\n' "$title" "$name"
  fi
}

# Configures DIR with our own test settings and the options given, builds it
# and runs its tests. An existing build directory keeps its generator.
build_and_test() {
  local dir=$1
  shift
  local gen=("${generator[@]}")
  [ -f "$dir/CMakeCache.txt" ] && gen=()
  cmake -S . -B "$dir" "${gen[@]}" -DTVK_TESTS=ON -DTVK_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # A build that found no GoogleTest has no tests: that is a failure here.
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

sanitized() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 "$@"
}

# Installing the Debian package is for a machine of its own, such as CI's;
# a developer's run leaves the system as it is unless asked.
package_runs() {
  [ "$(id -u)" -eq 0 ] && { [ "${CI:-}" = true ] || [ "${TVK_TEST_PACKAGE:-}" = 1 ]; }
}
package() {
  if package_runs; then
    bash tests/ci/package.sh
  else
    echo "skipped: runs in CI, or as root with TVK_TEST_PACKAGE=1"
  fi
}

# The Debian packages of the wanted steps that are missing, installed (or
# the command that installs them named) before any build.
install_packages() {
  local steps=() step
  for step in format gcc clang san valgrind fuzz arm windows; do
    wanted "$step" && steps+=("$step")
  done
  wanted package && package_runs && steps+=(package)
  bash tests/ci/packages.sh "${steps[@]}"
}

# The tools that the wanted steps need, each named with the Debian package
# that brings it; all that are missing are named at once, before any build.
check_tools() {
  local missing=() scratch cxx version
  scratch=$(mktemp -d /tmp/tvk-tools.XXXXXX)
  # links COMPILER SOURCE OPTIONS...: the source compiles and links.
  links() {
    local compiler=$1
    printf '%s\n' "$2" >"$scratch/t.cpp"
    shift 2
    "$compiler" -std=c++20 "$scratch/t.cpp" -o "$scratch/t" "$@" >/dev/null 2>&1
  }
  # need_tools COMMAND...: each command is on the PATH.
  need_tools() {
    local tool
    for tool in "$@"; do
      command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
  }
  local plain='int main() { return 0; }'
  local fuzz_target='#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, std::size_t) { return 0; }'
  local gtest='#include <gtest/gtest.h>
TEST(Tools, GoogleTestLinks) {}'

  if command -v cmake >/dev/null 2>&1; then
    version=$(cmake --version | sed -n '1s/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')
    printf '%s\n3.25\n' "$version" | sort -V -C -r ||
      missing+=("cmake 3.25 or later, not ${version:-unknown}")
  else
    missing+=("cmake 3.25 or later")
  fi
  command -v ninja >/dev/null 2>&1 || command -v make >/dev/null 2>&1 ||
    missing+=("a build tool, ninja or make")
  if wanted gcc || wanted san || wanted valgrind; then
    if ! command -v g++ >/dev/null 2>&1; then
      missing+=("g++")
    elif wanted san && ! links g++ "$plain" -fsanitize=address,undefined; then
      missing+=("AddressSanitizer and UBSan for g++")
    fi
  fi
  if wanted clang || wanted fuzz; then
    if ! command -v clang++ >/dev/null 2>&1; then
      missing+=("clang++")
    elif wanted fuzz && ! links clang++ "$fuzz_target" -fsanitize=fuzzer,address,undefined; then
      missing+=("libFuzzer for clang++")
    fi
  fi
  if wanted gcc || wanted clang || wanted san || wanted valgrind; then
    # What tests/CMakeLists.txt takes: GoogleTest's sources, or an
    # installed GoogleTest.
    cxx=g++
    command -v g++ >/dev/null 2>&1 || cxx=clang++
    [ -f /usr/src/googletest/CMakeLists.txt ] ||
      links "$cxx" "$gtest" -lgtest -lgtest_main -pthread ||
      missing+=("GoogleTest, installed or as sources")
  fi
  if wanted gcc || wanted clang; then
    # Those builds build the benchmarks too, so that they keep building.
    local bench='#include <benchmark/benchmark.h>
static void BM_Nothing(benchmark::State& state) { for (auto _ : state) {} }
BENCHMARK(BM_Nothing);
BENCHMARK_MAIN();'
    cxx=g++
    command -v g++ >/dev/null 2>&1 || cxx=clang++
    links "$cxx" "$bench" -lbenchmark -pthread || missing+=("Google Benchmark")
  fi
  if wanted valgrind && ! command -v valgrind >/dev/null 2>&1; then
    missing+=("valgrind")
  fi
  if wanted arm; then
    need_tools aarch64-linux-gnu-g++ arm-linux-gnueabihf-g++ qemu-aarch64 qemu-arm dpkg-shlibdeps
    [ -f /usr/src/googletest/CMakeLists.txt ] ||
      missing+=("GoogleTest's sources, built for each ARM target")
  fi
  if wanted windows; then
    need_tools x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump \
               i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump wine mandoc
    [ -f /usr/src/googletest/CMakeLists.txt ] ||
      missing+=("GoogleTest's sources, for the Windows build")
  fi
  rm -rf "$scratch"

  if [ ${#missing[@]} -gt 0 ]; then
    {
      echo "run-all.sh: missing for the wanted steps:"
      printf '  %s\n' "${missing[@]}"
      echo "Install them (tests/ci/packages.sh --list STEP... names the Debian packages), or"
      echo "leave the steps that need them out by name (the list of steps at the end of"
      echo "tests/run-all.sh), e.g. TVK_SKIP=\"valgrind fuzz\" bash tests/run-all.sh"
    } >&2
    return 1
  fi
  echo "cmake $version, ${generator[1]:-make}, and what the steps need: found"
}

# Every C++ source laid out as .clang-format says; the files that are not
# are named, with the command that lays them out.
check_format() {
  local format files=() file unformatted=()
  format=$(command -v clang-format-14 || command -v clang-format) || {
    echo "run-all.sh: clang-format is missing" >&2
    return 1
  }
  mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
  for file in "${files[@]}"; do
    "$format" --style=file "$file" | cmp -s - "$file" || unformatted+=("$file")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    {
      echo "run-all.sh: not laid out as .clang-format says ($("$format" --version)):"
      printf '  %s\n' "${unformatted[@]}"
      echo "Lay them out with: $format -i ${unformatted[*]}"
    } >&2
    return 1
  fi
  echo "${#files[@]} files laid out as .clang-format says"
}

# The steps, in order: a name for TVK_SKIP, a title, the command.
run packages "Debian packages for the steps below"    install_packages
run tools    "tools for the steps below"              check_tools
run format   "the sources' layout (clang-format)"     check_format
run gcc      "g++ Release build and tests"            build_and_test build-gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DTVK_BENCH=ON
run clang    "clang++ Release build and tests"        build_and_test build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DTVK_BENCH=ON
run san      "sanitizer build (ASan + UBSan) and tests" sanitized build_and_test build-san -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=ON
run valgrind "valgrind (memcheck) over the end-to-end suite" bash tests/ci/valgrind.sh
run fuzz     "fuzz targets, each for a bounded time"  bash tests/ci/fuzz.sh
run arm      "ARM builds (arm64, armhf) under qemu, and their packages" bash tests/ci/arm.sh
run windows  "Windows programs under wine, and their zip" bash tests/ci/windows.sh
run package  "Debian package: lint, install, run, remove" package

printf '\n=== all tests passed\n'
