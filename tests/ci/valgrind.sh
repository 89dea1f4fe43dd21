#!/usr/bin/env bash
# Runs the end-to-end suite with every spawned program under valgrind's
# memcheck, and fails on any error it reports: an invalid read or write, a
# jump on an uninitialised value, a bad free, a leaked block.
#
# Only tvk-dll and tvk-dos run under valgrind. The statically linked tvk
# draws false reports from the static C library's own start-up code (try
# "valgrind ./build/tvk"), and the two others are built from every line of
# the same program code, so they stand for it.
#
# Installs the Debian packages it lacks (tests/ci/packages.sh) and reads
# nothing from standard input. Takes a few minutes on two cores. Each
# shard's GoogleTest XML report goes to $TVK_JUNIT_DIR, when it is set.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

build=build-vg
jobs=${TVK_JOBS:-$(nproc)}
started=$(date +%s)

# Tests left out of this pass: gtest filter patterns, one a line, each with
# its reason in a comment above it. A test belongs here when valgrind's
# slowdown (twenty to fifty times, and about a second of start-up for every
# program run) would take it past its timeout, which then fails it, or take
# this pass past about ten minutes on two cores; the plain and the sanitizer
# builds still run it.
excluded=(
  # A million chdir calls and a two-megabyte path through the reader and
  # the tree in one run: under valgrind it outlasts the 120 seconds that the
  # test gives it.
  'FaultsDeepTest.MillionLevelPathThroughReaderTreeLookupAndCheck'
)

step() { printf '\n=== %s\n' "$*"; }
fail() { printf 'valgrind.sh: %s\n' "$*" >&2; exit 1; }

bash tests/ci/packages.sh valgrind
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

step "debug build"
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DTVK_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target tvk_e2e_tests
tests=$build/tests/e2e/tvk_e2e_tests

filter=()
if [ ${#excluded[@]} -gt 0 ]; then
  filter=("--gtest_filter=-$(IFS=:; echo "${excluded[*]}")")
fi

# One log file per program run; with -q valgrind writes into it only what
# it reports, so every file must stay empty. The run's directory name has no
# blank: the harness splits the wrapper at blanks.
logs=$(mktemp -d /tmp/tvk-valgrind.XXXXXX)
trap 'rm -rf "$logs"' EXIT
export TVK_TEST_PROGRAMS=tvk-dll,tvk-dos
# Debian's valgrind is a shell script that sets two variables and starts
# valgrind.bin; its shell complains on standard error when the current
# directory has been removed, which one test does on purpose. So start
# valgrind.bin directly, where there is one, with the same setting that
# matters here: libstdc++ hands every block back to malloc at once.
valgrind=valgrind
if command -v valgrind.bin >/dev/null 2>&1; then
  valgrind=valgrind.bin
  export GLIBCXX_FORCE_NEW=1
fi
export TVK_TEST_WRAPPER="$valgrind -q --error-exitcode=99 --leak-check=full \
--show-leak-kinds=definite,possible --errors-for-leak-kinds=definite,possible \
--log-file=$logs/run.%p.log"

step "end-to-end tests under valgrind, $jobs shards"
# gtest's sharding splits the tests between parallel processes.
pids=()
for ((i = 0; i < jobs; i++)); do
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i \
    timeout --kill-after=30 1500 "$tests" "${filter[@]}" \
      --gtest_output="xml:${TVK_JUNIT_DIR:-$logs}/valgrind-shard-$i.xml" >"$logs/shard.$i.out" 2>&1 &
  pids+=($!)
done
failed=0
for ((i = 0; i < jobs; i++)); do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "--- shard $i failed:"
    grep -E -A12 'Failure$' "$logs/shard.$i.out" || tail -n 30 "$logs/shard.$i.out"
  fi
done

# Each shard's closing lines: "[  PASSED  ] N tests." and "[  SKIPPED ] N tests, ..."
count() { cat "$logs"/shard.*.out | awk -v tag="$1" 'index($0, tag) == 1 { n += $4 } END { print n + 0 }'; }
ran=$(count '[  PASSED  ]')
skipped=$(count '[  SKIPPED ]')
runs=$(find "$logs" -name 'run.*.log' | wc -l)
reports=$(find "$logs" -name 'run.*.log' -size +0)
for r in $reports; do
  echo "--- valgrind report ($r):"
  cat "$r"
done

# The slowest tests, for keeping the exclusions above up to date.
echo
echo "slowest tests under valgrind:"
cat "$logs"/shard.*.out |
  sed -n 's/^\[ *\(OK\|FAILED\) *\] \(.*\) (\([0-9]*\) ms)$/\3 \2/p' | sort -rn | head -n 5 |
  awk '{ printf "  %6.1f s  %s\n", $1 / 1000, $2 }'
echo
echo "valgrind: $ran tests passed, $skipped skipped, $runs program runs," \
  "$(wc -w <<<"$reports") with reports, $(( $(date +%s) - started )) s"
[ "$runs" -gt 0 ] || fail "no program ran under valgrind: is TVK_TEST_WRAPPER still honoured?"
[ -z "$reports" ] || fail "valgrind reported errors"
[ "$failed" -eq 0 ] || fail "end-to-end tests failed under valgrind"
echo "valgrind: clean"
