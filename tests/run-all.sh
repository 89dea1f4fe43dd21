#!/usr/bin/env bash
# Builds everything and runs the whole test suite: Release builds with g++
# and with clang++ and their tests, the sanitizer build (ASan + UBSan), a
# valgrind pass, the fuzz targets, the ARM programs under qemu, the Windows
# programs under wine and, in CI, the Debian package. Installs first the
# Debian packages that the wanted steps lack (tests/ci/packages.sh holds
# their list), then checks that their tools work. Stops at the first failure.
#
# It prints one line as each step starts and one as it ends, with what the
# step counted or did and its time; each step's whole output, apt's
# included, goes to build-logs/<step>.log. A failing step shows the last
# lines of each failing test (the first one's last), or the end of its log,
# and the log's path. The last line holds the counts of every test run, in the form
# "total: N passed, N failed, N skipped".
#
# Warnings are errors in every build made here (TVK_WERROR). The build
# directories are this script's own (build-gcc/, build-clang/, build-san/,
# ...); build/ is left to the README's build, whatever generator made it.
#
#   TVK_SKIP     steps to leave out, by name, with their packages:
#                e.g. TVK_SKIP="valgrind fuzz"
#   TVK_JOBS     parallel jobs for builds and tests (default: nproc)
#   TVK_VERBOSE  1: show each step's whole output as well
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TVK_JOBS:-$(nproc)}
export TVK_JOBS=$jobs
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
skip=" ${TVK_SKIP:-} "

wanted() { [[ "$skip" != *" $1 "* ]]; }

logs=build-logs
mkdir -p "$logs"
started=$SECONDS
passed=0 failed=0 skipped=0

# duration SECONDS: "41 s", "9 min 2 s".
duration() {
  if [ "$1" -lt 60 ]; then echo "$1 s"; else echo "$(($1 / 60)) min $(($1 % 60)) s"; fi
}

# junit_counts FILE...: "passed failed skipped", summed over the test
# suites of JUnit files, as ctest (--output-junit) and GoogleTest
# (--gtest_output=xml) write them; "0 0 0" for none.
junit_counts() {
  cat "$@" 2>/dev/null | tr '\n\t' '  ' | grep -o '<testsuite [^>]*>' | awk '
    function count(name) {
      if (!match($0, " " name "=\"[0-9]+\"")) return 0
      return substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 4) + 0
    }
    {
      tests += count("tests"); failures += count("failures") + count("errors")
      skips += count("skipped") + count("disabled")
    }
    END { print tests - failures - skips, failures + 0, skips + 0 }'
}

# failing_output FILE...: from ctest's JUnit files, the last lines of each
# failing test's output (GoogleTest's, up to its verdict line): a few of each
# of the others, then the first one's at length, so that the end of the
# screen shows it; past the sixth failing test, only their number.
failing_output() {
  cat "$@" 2>/dev/null | awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
      gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
      return s
    }
    # last_lines(COUNT): the last COUNT lines of the test held in `lines`,
    # from its RUN line to its FAILED line, indented.
    function last_lines(count,    i, first, last, text) {
      first = 1; last = n
      for (i = 1; i <= n; i++) if (lines[i] ~ /^\[ RUN      \]/) { first = i + 1; break }
      for (i = first; i <= n; i++) if (lines[i] ~ /^\[  FAILED  \]/) { last = i; break }
      if (last - first >= count) first = last - count + 1
      text = ""
      for (i = first; i <= last; i++) text = text "    " lines[i] "\n"
      return text
    }
    /<testcase / {
      failing = $0 ~ /status="fail"/
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name); sub(/  #.*/, "", name)
      n = 0; inside = 0
      next
    }
    failing && /<system-out>/ { inside = 1; sub(/.*<system-out>/, "") }
    failing && inside {
      ended = sub(/<\/system-out>.*/, "")
      if (!ended || $0 != "") lines[++n] = unescape($0)
      if (ended) inside = 0
    }
    failing && /<\/testcase>/ {
      failing = 0
      if (++shown == 1) {
        first_name = name; first_text = last_lines(20)
      } else if (shown <= 6) {
        printf "--- %s failed too, its last lines:\n%s", name, last_lines(3)
      }
    }
    END {
      if (shown > 6) print "--- and " shown - 6 " more failed"
      if (shown) printf "--- %s, its last lines:\n%s", first_name, first_text
    }'
}

# run NAME TITLE COMMAND...: one step, unless TVK_SKIP names it, with its
# output in its log. Ends the script when the step fails.
run() {
  local name=$1 title=$2
  shift 2
  if ! wanted "$name"; then
    rm -rf "$logs/$name.log" "$logs/$name.junit"  # an earlier run's
    echo "$name: skipped by TVK_SKIP"
    return
  fi
  local log=$logs/$name.log junit=$PWD/$logs/$name.junit step_started=$SECONDS status
  rm -rf "$junit"
  mkdir -p "$junit"
  echo "$name: $title ... (log: $log)"
  set +e
  if [ "${TVK_VERBOSE:-}" = 1 ]; then
    (set -e; export TVK_JUNIT_DIR=$junit; "$@") </dev/null 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
  else
    (set -e; export TVK_JUNIT_DIR=$junit; "$@") </dev/null >"$log" 2>&1
    status=$?
  fi
  set -e
  local took counts=() files=("$junit"/*.xml)
  took=$(duration $((SECONDS - step_started)))
  [ -e "${files[0]}" ] || { files=(); rmdir "$junit"; }
  if [ ${#files[@]} -gt 0 ]; then
    read -r -a counts <<<"$(junit_counts "${files[@]}")"
    passed=$((passed + counts[0])) failed=$((failed + counts[1])) skipped=$((skipped + counts[2]))
  fi
  local counted=
  [ ${#counts[@]} -eq 0 ] || counted="${counts[0]} passed, ${counts[1]} failed, ${counts[2]} skipped"
  if [ "$status" -eq 0 ]; then
    if [ -z "$counted" ]; then
      # A step without tests ends with a line that says what it did.
      counted=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1 | sed 's/^[a-z-]*\.sh: //' || true)
    fi
    echo "$name: $counted ($took)"
    return
  fi
  echo "$name: FAILED after $took${counted:+; $counted}"
  local shown=
  [ ${#files[@]} -eq 0 ] || shown=$(failing_output "${files[@]}")
  if [ -n "$shown" ]; then
    printf '%s\n' "$shown"
  else
    # A build's failure: its first errors, as the compiler or ninja named
    # them; then, for any step, the end of the output.
    local errors
    errors=$(grep -E '^FAILED: |error:' "$log" | head -n 8 | cut -c 1-200 || true)
    [ -z "$errors" ] || printf -- '--- its first errors:\n%s\n' "$(sed 's/^/    /' <<<"$errors")"
    echo "--- the end of its output:"
    grep -v '^[[:space:]]*$' "$log" | tail -n 12 | cut -c 1-200 | sed 's/^/    /' || true
  fi
  echo "$name: its whole output is in $log"
  echo "stopped after $(duration $((SECONDS - started))), at the failed step $name"
  echo "total: $passed passed, $failed failed, $skipped skipped"
  exit 1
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
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" \
    --output-junit "$TVK_JUNIT_DIR/ctest.xml"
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
  echo "${#files[@]} files as .clang-format says"
}

# The steps, in order: a name for TVK_SKIP, a title, the command.
echo "run-all.sh: each step's whole output goes to $logs/<step>.log; TVK_VERBOSE=1 shows it too"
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

echo "all steps passed in $(duration $((SECONDS - started))); their output is in $logs/"
echo "total: $passed passed, $failed failed, $skipped skipped"
