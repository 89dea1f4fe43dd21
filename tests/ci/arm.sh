#!/usr/bin/env bash
# Builds tvk for the two Raspberry Pi systems, 64-bit (arm64) and 32-bit
# (armhf) ARM Linux, with Debian's cross compilers, and runs the whole suite
# against each under qemu-user, which runs one foreign program at a time
# (no binfmt_misc needed):
#
#   - the unit tests, built for the target, through the emulator that the
#     toolchain file names (ctest in the cross build);
#   - the end-to-end suite of the build machine's own build, from the same
#     sources, pointed at the target's three programs (TVK_TEST_PROGRAM_DIR)
#     and running each under qemu (TVK_TEST_WRAPPER), with every expectation
#     as on the build machine;
#   - the Debian package of each target (cpack -G DEB in the cross build):
#     its architecture, dependencies and contents, and its programs, run
#     from the unpacked package, drawing the example roadmap byte for byte
#     as the build machine's tvk does.
#
# Installs the Debian packages it lacks (tests/ci/packages.sh) and reads
# nothing from standard input. Stops at the first failure.
#
#   TVK_ARM_TARGETS  the targets, "arm64 armhf" (the default) or one of them
#   TVK_JOBS         parallel jobs for builds and tests (default: nproc)
#   TVK_JUNIT_DIR    where ctest's JUnit files go, one per test run (default:
#                    each target's build-<target>/arm-ci/)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

jobs=${TVK_JOBS:-$(nproc)}
read -r -a targets <<<"${TVK_ARM_TARGETS:-arm64 armhf}"
started=$(date +%s)
banner='talvork/2, beta #4 - board file area checker and roadmap writer'
dos_banner='talvork, beta #4 - board file area checker and roadmap writer'

step() { printf '\n=== %s (%d s)\n' "$*" $(( $(date +%s) - started )); }
fail() { printf 'arm.sh: %s\n' "$*" >&2; exit 1; }

step "tools"
bash tests/ci/packages.sh arm
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

step "build machine: programs and end-to-end suite (build-gcc/)"
# The g++ build of tests/run-all.sh, configured as it configures it, so that
# after it this costs nothing; warnings are errors in every build here.
host=build-gcc
host_generator=("${generator[@]}")
[ -f "$host/CMakeCache.txt" ] && host_generator=()
cmake -S . -B "$host" "${host_generator[@]}" -DTVK_TESTS=ON -DTVK_WERROR=ON \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host" -j "$jobs"
reference=$("./$host/tvk" -d -rcon examples/filedirg.000)
# The end-to-end tests alone, by the suites that their binary lists (the
# build machine's unit tests do not look at the target's programs).
e2e_suites=$("./$host/tests/e2e/tvk_e2e_tests" --gtest_list_tests |
  sed -n 's/^\([^ ].*\)\.$/\1/p' | sort -u | paste -sd'|')
[ -n "$e2e_suites" ] || fail "$host/tests/e2e/tvk_e2e_tests lists no tests"

# "ctest ... N tests" summaries: the number that passed of the number run.
summary() { grep -E '^[0-9]+% tests passed' "$1" | tail -n 1; }
skipped() { grep -cE '\*\*\*Skipped|Not Run' "$1" || true; }
# The skipped tests without their program: each skips for all three.
skipped_names() {
  sed -n 's/^.*Test *#[0-9]*: \([^ ]*\)\/tvk[_a-z]* .*\*\*\*Skipped.*$/\1/p' "$1" | sort -u
}

declare -A report
for arch in "${targets[@]}"; do
  case $arch in
    arm64) triplet=aarch64-linux-gnu; qemu=qemu-aarch64; machine=AArch64 ;;
    armhf) triplet=arm-linux-gnueabihf; qemu=qemu-arm; machine=ARM ;;
    *) fail "unknown target $arch (arm64 or armhf)" ;;
  esac
  build=build-$arch
  wrapper="$qemu -L /usr/$triplet"
  log=$build/arm-ci
  target_started=$(date +%s)

  step "$arch: cross build ($build/)"
  cross_generator=("${generator[@]}")
  [ -f "$build/CMakeCache.txt" ] && cross_generator=()
  cmake -S . -B "$build" "${cross_generator[@]}" --toolchain "cmake/$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTVK_TESTS=ON -DTVK_WERROR=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  mkdir -p "$log"
  for program in tvk tvk-dll tvk-dos; do
    readelf -h "$build/$program" | grep -q "Machine: *$machine\b" ||
      fail "$build/$program is not an $arch program"
  done
  file "$build/tvk" | grep -q 'statically linked' || fail "$build/tvk is not statically linked"
  # Under qemu-user the programs run inside a 64-bit process, which never
  # meets the 32-bit file limits (a plain open() refuses a file of more
  # than 2 GiB on a 32-bit system): see that they use 64-bit offsets.
  if [ "$arch" = armhf ]; then
    for program in tvk-dll tvk-dos; do
      symbols=$(readelf --dyn-syms -W "$build/$program")
      grep -q ' open64@' <<<"$symbols" && ! grep -q ' open@' <<<"$symbols" ||
        fail "$build/$program opens files with 32-bit offsets"
    done
  fi

  step "$arch: unit tests under $qemu"
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" \
    --output-junit "${TVK_JUNIT_DIR:-$PWD/$log}/$arch-unit.xml" | tee "$log/unit.txt"

  step "$arch: end-to-end suite against $build's programs under $qemu"
  TVK_TEST_PROGRAM_DIR=$PWD/$build TVK_TEST_WRAPPER=$wrapper \
    ctest --test-dir "$host" --output-on-failure --no-tests=error -j "$jobs" \
      -R "^($e2e_suites)\." --output-junit "${TVK_JUNIT_DIR:-$PWD/$log}/$arch-e2e.xml" |
    tee "$log/e2e.txt"

  step "$arch: Debian package"
  rm -f "$build"/tvk_*.deb
  (cd "$build" && cpack -G DEB) >"$log/cpack.txt" || { cat "$log/cpack.txt"; fail "cpack failed"; }
  debs=("$build"/tvk_*_"$arch".deb)
  [ -f "${debs[0]}" ] || fail "cpack made no ${arch} package in $build"
  deb=${debs[0]}
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture is not $arch"
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q 'libc6 (>= ' <<<"$depends" || fail "$deb: no C library in Depends: $depends"
  ! grep -qE ':|-cross' <<<"$depends" || fail "$deb: build machine's names in Depends: $depends"
  bash tests/ci/check-deb-contents.sh "$deb" || fail "$deb lacks files it must hold"
  dpkg-deb -f "$deb" Package Version Architecture Depends
  # Errors and warnings fail unless packaging/lintian-overrides explains them.
  set +e
  lint=$(lintian --fail-on error,warning "$deb" 2>&1)
  status=$?
  set -e
  grep -v '^running with root privileges' <<<"$lint" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors or warnings for $deb (exit status $status)"

  # The packaged programs, unpacked, under the emulator: the banner and
  # short usage with exit code 1, and the example roadmap with exactly the
  # bytes of the build machine's tvk.
  unpacked=$(mktemp -d /tmp/tvk-arm-deb.XXXXXX)
  trap 'rm -rf "$unpacked"' EXIT
  dpkg-deb -x "$deb" "$unpacked"
  for program in tvk tvk-dll tvk-dos; do
    readelf -h "$unpacked/usr/bin/$program" | grep -q "Machine: *$machine\b" ||
      fail "packaged $program is not an $arch program"
    set +e
    out=$($wrapper "$unpacked/usr/bin/$program" 2>&1)
    code=$?
    set -e
    expected=$banner
    [ "$program" = tvk-dos ] && expected=$dos_banner
    want="$expected"$'\n''syntax: tvk -cyradfA <filedirg.000>'$'\n''        tvk ? for full help'
    [ "$code" -eq 1 ] || fail "packaged $program without arguments exited with $code, not 1"
    [ "$out" = "$want" ] || fail "packaged $program without arguments printed:"$'\n'"$out"
  done
  roadmap=$($wrapper "$unpacked/usr/bin/tvk-dll" -d -rcon examples/filedirg.000)
  [ "$roadmap" = "$reference" ] || fail "packaged tvk-dll draws another roadmap than $host/tvk"
  rm -rf "$unpacked"
  trap - EXIT
  echo "$deb: $arch, Depends: $depends; its programs run under $qemu"
  echo "$arch: end-to-end tests skipped here, with their reasons in the test log:"
  skipped_names "$log/e2e.txt" | sed 's/^/  /'

  report[$arch]="unit $(summary "$log/unit.txt"); end-to-end $(summary "$log/e2e.txt")"
  report[$arch]+=" ($(skipped "$log/e2e.txt") skipped); package $(basename "$deb");"
  report[$arch]+=" $(( $(date +%s) - target_started )) s"
done

step "summary"
for arch in "${targets[@]}"; do echo "$arch: ${report[$arch]}"; done
echo "arm: all targets passed in $(( $(date +%s) - started )) s"
