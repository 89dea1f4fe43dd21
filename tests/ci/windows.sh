#!/usr/bin/env bash
# The Windows programs, 64-bit and 32-bit: each cross-built with MinGW-w64
# (build-win, build-win32), its unit tests and the import checks run there
# under wine, the end-to-end suite of a host build (build-win-host) run
# against its tvk.exe, tvk-dll.exe and tvk-dos.exe, and its zip package
# unpacked into a fresh folder and run from there. Warnings are errors in
# every build. TVK_WINDOWS_TARGETS="win64" (or "win32") builds one only.
#
# Needs the MinGW-w64 posix compilers and binutils for x86-64 and i686,
# wine with its 32-bit half (Debian: wine32, after dpkg
# --add-architecture i386), mandoc and GoogleTest's sources
# (/usr/src/googletest). wine runs in a prefix of its own in a temporary
# folder, removed at the end. ctest's JUnit files, one per test run, go to
# $TVK_JUNIT_DIR (default: the target's build directory).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=${TVK_JOBS:-$(nproc)}  # TVK_JOBS: fewer on a shared machine
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

step() { printf '\n=== %s\n' "$*"; }

missing=()
targets=${TVK_WINDOWS_TARGETS:-win64 win32}
tools="wine wineboot wineserver mandoc cmake ctest cpack"
case " $targets " in *" win64 "*) tools+=" x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump x86_64-w64-mingw32-strings" ;; esac
case " $targets " in *" win32 "*) tools+=" i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump i686-w64-mingw32-strings" ;; esac
for tool in $tools; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ -f "${TVK_GTEST_SOURCE_DIR:-/usr/src/googletest}/CMakeLists.txt" ] ||
  missing+=("GoogleTest sources (Debian: googletest)")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'windows.sh: missing: %s\n' "${missing[@]}" >&2
  printf '(Debian: g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix\n' >&2
  printf ' binutils-mingw-w64-i686 wine wine64 wine32:i386 mandoc googletest)\n' >&2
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

step "the end-to-end suite's host build (build-win-host)"
# The suite is a program of this machine, and so are the Linux programs
# whose roadmaps the package's must match.
gen=("${generator[@]}")
[ -f build-win-host/CMakeCache.txt ] && gen=()
cmake -S . -B build-win-host "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVK_WERROR=ON >/dev/null
cmake --build build-win-host -j "$jobs"

crlf() { sed 's/$/\r/'; }

# One Windows target: its name in the zip's (win64, win32), its toolchain
# file, its build directory, its tools' prefix and its libgcc DLL.
windows_target() {
  local name=$1 toolchain=$2 build=$3 triplet=$4 libgcc=$5

  step "$name: cross build ($build)"
  gen=("${generator[@]}")
  [ -f "$build/CMakeCache.txt" ] && gen=()  # an existing build keeps its generator
  cmake -S . -B "$build" "${gen[@]}" --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVK_WERROR=ON >/dev/null
  cmake --build "$build" -j "$jobs"

  step "$name: unit tests and imports, under wine"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" \
    --output-junit "${TVK_JUNIT_DIR:-$root/$build}/$name-unit.xml"

  step "$name: end-to-end suite against the Windows programs, under wine"
  # A test that fails is run once more: on a loaded machine a wine run has
  # now and then left no output at all (seen once in a roadmap test of
  # tvk-dll.exe, which passed on every other run). A fault of the programs
  # fails both times; ctest's output shows every first failure.
  TVK_TEST_TARGET=windows TVK_TEST_PROGRAM_DIR=$root/$build TVK_TEST_PROGRAM_SUFFIX=.exe \
    TVK_TEST_WRAPPER=wine ctest --test-dir build-win-host/tests/e2e --output-on-failure -j "$jobs" \
    --repeat until-pass:2 --output-junit "${TVK_JUNIT_DIR:-$root/$build}/$name-e2e.xml"

  step "$name: zip package, unpacked into a fresh folder and run from there"
  rm -f "$build"/tvk-*-"$name".zip
  (cd "$build" && cpack -G ZIP >/dev/null)
  local zip
  zip=$(ls "$build"/tvk-*-"$name".zip)
  echo "$zip"
  local unpacked=$scratch/unpacked-$name
  mkdir "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$root/$zip")
  local folder
  folder=$(echo "$unpacked"/tvk-*-"$name")
  local expected_files="LICENSE.txt README.txt examples examples/filedirg.000 $libgcc libstdc++-6.dll"
  expected_files+=" libwinpthread-1.dll tvk-dll.exe tvk-dos.exe tvk.exe tvk.html"
  [ -f LICENSE ] || expected_files=${expected_files/LICENSE.txt /}
  local files
  files=$(cd "$folder" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
  expected_files=$(echo "$expected_files" | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$files" != "$expected_files" ]; then
    echo "the package holds: $files" >&2
    echo "expected:          $expected_files" >&2
    exit 1
  fi
  # The texts as Notepad reads them: every line ends in CR LF, and each is
  # its source's text.
  local text source
  for text in README.txt LICENSE.txt examples/filedirg.000; do
    case $text in
      README.txt) source=docs/README-windows.txt ;;
      LICENSE.txt) source=LICENSE ;;
      *) source=examples/filedirg.000 ;;
    esac
    [ -f "$folder/$text" ] || continue
    if ! crlf <"$source" | cmp -s - "$folder/$text"; then
      echo "$text in the package is not $source with CR LF line ends" >&2
      exit 1
    fi
  done
  grep -q '<html' "$folder/tvk.html"
  grep -q 'WINDOWS' "$folder/tvk.html" || { echo "tvk.html has no Windows section" >&2; exit 1; }
  # The programs' architecture and their version resources.
  local program format
  case $name in win64) format=pei-x86-64 ;; *) format=pei-i386 ;; esac
  local version
  version=$(sed -n 's/^project(tvk VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  for program in tvk tvk-dll tvk-dos; do
    "$triplet-objdump" -f "$folder/$program.exe" | grep -q "file format $format" ||
      { echo "$program.exe is no $format program" >&2; exit 1; }
    local strings
    strings=$("$triplet-strings" -el "$folder/$program.exe")
    for want in ProductName ProductVersion FileDescription "$version" "$program.exe"; do
      grep -qxF -- "$want" <<<"$strings" ||
        { echo "$program.exe: no \"$want\" in its version resource" >&2; exit 1; }
    done
  done

  # Each program from the package's folder, started from another one: the
  # banner and the short usage, as text lines (CR LF), exit 1; and the
  # roadmap of the example list, which must be the Linux build's byte for
  # byte.
  local run_dir=$scratch/run-$name
  mkdir "$run_dir"
  cp "$folder/examples/filedirg.000" "$run_dir/"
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
      echo "$name $program.exe: the roadmap differs from the Linux build's" >&2
      exit 1
    fi
    echo "$name $program.exe: usage and roadmap as expected ($(wc -c <"$run_dir/map-windows.txt") bytes)"
  done
}

for target in $targets; do
  case $target in
    win64) windows_target win64 cmake/mingw-w64.cmake build-win x86_64-w64-mingw32 libgcc_s_seh-1.dll ;;
    win32) windows_target win32 cmake/mingw-w64-i686.cmake build-win32 i686-w64-mingw32 libgcc_s_dw2-1.dll ;;
    *) echo "windows.sh: no Windows target $target (win64, win32)" >&2; exit 1 ;;
  esac
done

step "Windows programs passed ($((SECONDS)) s)"
