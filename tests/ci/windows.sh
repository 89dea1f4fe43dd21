#!/usr/bin/env bash
# The Windows programs: cross-built with MinGW-w64 in build-win, their unit
# tests and the import checks run there under wine, the end-to-end suite of
# a host build (build-win-host) run against tvk.exe, tvk-dll.exe and
# tvk-dos.exe, and the zip package unpacked into a fresh folder and run
# from there. Warnings are errors in both builds.
#
# Needs the MinGW-w64 posix compilers and binutils, wine, mandoc and
# GoogleTest's sources (/usr/src/googletest). wine runs in a prefix of its
# own in a temporary folder, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=$(nproc)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

step() { printf '\n=== %s\n' "$*"; }

missing=()
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump wine wineboot wineserver \
            mandoc cmake ctest cpack; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ -f "${TVK_GTEST_SOURCE_DIR:-/usr/src/googletest}/CMakeLists.txt" ] ||
  missing+=("GoogleTest sources (Debian: googletest)")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'windows.sh: missing: %s\n' "${missing[@]}" >&2
  printf '(Debian: g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 mandoc googletest)\n' >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tvk-windows-XXXXXX")
# WINEDEBUG=-all: no diagnostics of wine's own on standard error, where the
# tests read the programs' reports. The OEM code page follows the locale:
# C.UTF-8 gives code page 437, and names on the Unix side in UTF-8.
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
unset WINEPATH WINEDLLPATH
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

step "a fresh wine prefix"
start=$SECONDS
mkdir -p "$WINEPREFIX"
# One server for all the runs that follow; without -p it ends after each
# quiet spell and the next run waits for a new one.
wineserver -p
wineboot -i >/dev/null 2>&1
echo "made in $((SECONDS - start)) s"

step "cross build (build-win)"
gen=("${generator[@]}")
[ -f build-win/CMakeCache.txt ] && gen=()  # an existing build keeps its generator
cmake -S . -B build-win "${gen[@]}" --toolchain cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVK_WERROR=ON >/dev/null
cmake --build build-win -j "$jobs"

step "unit tests and imports, under wine"
ctest --test-dir build-win --output-on-failure -j "$jobs"

step "end-to-end suite against the Windows programs, under wine"
# The suite is a program of this machine, and so are the Linux programs
# whose roadmaps the package's must match.
gen=("${generator[@]}")
[ -f build-win-host/CMakeCache.txt ] && gen=()
cmake -S . -B build-win-host "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVK_WERROR=ON >/dev/null
cmake --build build-win-host -j "$jobs"
# A test that fails is run once more: on a loaded machine a wine run has
# now and then left no output at all (seen once in a roadmap test of
# tvk-dll.exe, which passed on every other run). A fault of the programs
# fails both times; ctest's output shows every first failure.
TVK_TEST_TARGET=windows TVK_TEST_PROGRAM_DIR=$root/build-win TVK_TEST_PROGRAM_SUFFIX=.exe \
  TVK_TEST_WRAPPER=wine ctest --test-dir build-win-host/tests/e2e --output-on-failure -j "$jobs" \
  --repeat until-pass:2

step "zip package, unpacked into a fresh folder and run from there"
rm -f build-win/tvk-*-win64.zip
(cd build-win && cpack -G ZIP >/dev/null)
zip=$(ls build-win/tvk-*-win64.zip)
echo "$zip"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$root/$zip")
folder=$(echo "$scratch"/unpacked/tvk-*-win64)
expected_files="LICENSE.txt README.md libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll tvk-dll.exe tvk-dos.exe tvk.exe tvk.html"
[ -f LICENSE ] || expected_files=${expected_files/LICENSE.txt /}
files=$(cd "$folder" && ls | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$files" != "$expected_files" ]; then
  echo "the package holds: $files" >&2
  echo "expected:          $expected_files" >&2
  exit 1
fi
grep -q '<html' "$folder/tvk.html"

# Each program from the package's folder, started from another one: the
# banner and the short usage, as text lines (CR LF), exit 1; and the
# roadmap of the example list, which must be the Linux build's byte for
# byte.
run_dir=$scratch/run
mkdir "$run_dir"
cp examples/filedirg.000 "$run_dir/"
crlf() { sed 's/$/\r/'; }
for program in tvk tvk-dll tvk-dos; do
  banner=$("build-win-host/$program" 2>/dev/null | head -1 || true)
  set +e
  (cd "$run_dir" && wine "$folder/$program.exe" >"$run_dir/out" 2>"$run_dir/err" </dev/null)
  code=$?
  set -e
  { echo "$banner"; echo "syntax: tvk -cyradfA <filedirg.000>"; echo "        tvk ? for full help"; } |
    crlf >"$run_dir/expected"
  if [ $code -ne 1 ] || ! cmp -s "$run_dir/out" "$run_dir/expected" || [ -s "$run_dir/err" ]; then
    echo "$program.exe without arguments: exit $code, output:" >&2
    od -c "$run_dir/out" | head -20 >&2
    cat "$run_dir/err" >&2
    exit 1
  fi
  (cd "$run_dir" && wine "$folder/$program.exe" -d -rmap-windows.txt filedirg.000 >/dev/null </dev/null)
  (cd "$run_dir" && "$root/build-win-host/$program" -d -rmap-linux.txt filedirg.000 >/dev/null </dev/null)
  if ! cmp "$run_dir/map-windows.txt" "$run_dir/map-linux.txt"; then
    echo "$program.exe: the roadmap differs from the Linux build's" >&2
    exit 1
  fi
  echo "$program.exe: usage and roadmap as expected ($(wc -c <"$run_dir/map-windows.txt") bytes)"
done

step "Windows programs passed ($((SECONDS)) s)"
