#!/usr/bin/env bash
# The Debian packages that each step of tests/run-all.sh needs, in one list,
# and what installs those of them that are missing. Beside them every step
# needs what the README's first command needs: cmake, g++ and make.
#
#   bash tests/ci/packages.sh STEP...          installs what the steps lack
#   bash tests/ci/packages.sh --list STEP...   prints their packages
#
# Installing: as root with apt-get; otherwise with sudo apt-get when sudo
# works without a password (sudo -n true). Otherwise nothing is changed: the
# one command that installs them is printed and the exit status is 1. It
# says what it installs and what else it changes (the i386 architecture that
# 32-bit wine needs), runs apt-get update first, and installs without the
# recommended packages. A system without dpkg and apt-get is left alone
# (exit status 0): tests/run-all.sh then names the tools it lacks.
set -euo pipefail

# step_packages STEP: the packages of one step, on standard output.
step_packages() {
  case $1 in
    # Both Release builds build the benchmarks too, so that they keep building.
    # The end-to-end tests set ACLs with acl's setfacl, and the steps that
    # run the programs themselves watch the roadmap's sync with strace
    # (without them those tests skip).
    gcc) echo g++ libgtest-dev libbenchmark-dev acl strace ;;
    clang) echo clang libgtest-dev libbenchmark-dev acl strace ;;
    san) echo g++ libgtest-dev acl ;;
    valgrind) echo g++ libgtest-dev valgrind acl ;;
    # libclang-rt-dev holds libFuzzer and clang's sanitizer runtimes, which
    # clang only recommends.
    fuzz) echo clang libclang-rt-dev ;;
    # googletest: its sources, built for each target; the build machine's
    # g++ build runs the end-to-end suite against the ARM programs;
    # dpkg-dev: dpkg-shlibdeps and dpkg-deb; file: CPack's look at the
    # programs and the check that tvk is static; lintian: the packages' check.
    arm)
      echo g++ libgtest-dev libbenchmark-dev googletest g++-aarch64-linux-gnu \
        g++-arm-linux-gnueabihf qemu-user dpkg-dev file lintian acl
      ;;
    # The 64-bit and the 32-bit MinGW-w64 compilers and binutils, wine for
    # both (wine32 is an i386 package), mandoc for the manual page in the
    # zip, googletest's sources for the cross-built tests.
    windows)
      echo g++ libgtest-dev googletest mandoc wine wine64 wine32:i386 \
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
        g++-mingw-w64-i686-posix binutils-mingw-w64-i686
      ;;
    # dpkg-dev and file: CPack's package and its shared libraries; groff-base
    # and mandoc lint the manual page, lintian the package.
    package) echo g++ dpkg-dev file groff-base mandoc lintian ;;
    # The layout check: Debian 12's clang-format is version 14.
    format) echo clang-format ;;
    *) printf 'packages.sh: no step named %s\n' "$1" >&2; return 1 ;;
  esac
}

list=0
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
wanted=(cmake g++ make)
for step in "$@"; do
  read -r -a more <<<"$(step_packages "$step")"
  wanted+=("${more[@]}")
done
# Each package once, in the order named.
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++')
if [ $list = 1 ]; then
  printf '%s\n' "${wanted[*]}"
  exit 0
fi

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "packages.sh: no dpkg and apt-get here: packages are not checked, only tools"
  exit 0
fi
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "packages.sh: none missing, all ${#wanted[@]} installed"
  exit 0
fi

# 32-bit wine is an i386 package: dpkg must know that architecture first.
add_i386=0
if [[ " ${missing[*]} " == *":i386 "* ]] && [ "$(dpkg --print-architecture)" != i386 ] &&
  ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386=1
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo)
else
  {
    echo "packages.sh: these Debian packages are missing: ${missing[*]}"
    [ $add_i386 = 0 ] || echo "and dpkg must know the i386 architecture (for wine32)."
    echo "Install them as root, or leave the steps that need them out (TVK_SKIP), with:"
    command=
    [ $add_i386 = 0 ] || command="sudo dpkg --add-architecture i386 && "
    command+="sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}"
    printf '  %s\n' "$command"
  } >&2
  exit 1
fi

if [ $add_i386 = 1 ]; then
  echo "packages.sh: adding the i386 architecture to dpkg, for wine32: dpkg --add-architecture i386"
  "${as_root[@]}" dpkg --add-architecture i386
fi
echo "packages.sh: installing with ${as_root[*]:+sudo }apt-get, without recommended packages:"
printf '  %s\n' "${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
  { echo "packages.sh: apt-get update failed" >&2; exit 1; }
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
  { echo "packages.sh: apt-get install failed" >&2; exit 1; }
added=
[ $add_i386 = 0 ] || added=", and the i386 architecture added to dpkg"
echo "packages.sh: ${#missing[@]} installed$added"
