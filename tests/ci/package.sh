#!/usr/bin/env bash
# Builds the Debian package and tries it the way a sysop would: lints the
# manual page and the package, installs it with dpkg, runs the installed programs,
# looks the page up with man, and removes the package again. Runs as root
# (it installs what it lacks with apt-get, and the package with dpkg) and
# reads nothing from standard input. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

build=build-pkg
jobs=$(nproc)
page=docs/tvk.1
banner='talvork/2, beta #4 - board file area checker and roadmap writer'
dos_banner='talvork, beta #4 - board file area checker and roadmap writer'

step() { printf '\n=== %s\n' "$*"; }
fail() { printf 'package.sh: %s\n' "$*" >&2; exit 1; }

step "tools"
# dpkg-dev brings dpkg-shlibdeps and file lets CPack find the programs'
# shared libraries; groff-base and mandoc lint the page, lintian the
# package. man-db is not installed here: the look-up below runs only where a
# system has it.
packages=(cmake g++ dpkg-dev file groff-base mandoc lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

step "manual page lint"
# Any message at all is a failure: groff's -ww turns on every warning.
lint=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page"
[ -z "$lint" ] || fail "groff warns about $page:"$'\n'"$lint"
lint=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint complains about $page:"$'\n'"$lint"
[ -z "$lint" ] || fail "mandoc -Tlint complains about $page:"$'\n'"$lint"
# Examples and tables are not filled, so nothing but this keeps them within
# an 80-column terminal.
wide=$(groff -man -Tascii -rLL=78n -P-cbou "$page" 2>&1 | awk 'length > 80')
[ -z "$wide" ] || fail "lines wider than 80 columns in $page:"$'\n'"$wide"
echo "groff -ww and mandoc -Tlint: no messages; no line over 80 columns"

step "release build"
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTVK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

step "cpack -G DEB"
rm -f "$build"/tvk_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/tvk_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no package"
deb=${debs[0]}
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tvk ./usr/bin/tvk-dll ./usr/bin/tvk-dos ./usr/share/man/man1/tvk.1.gz \
         ./usr/share/man/man1/tvk-dll.1.gz ./usr/share/man/man1/tvk-dos.1.gz \
         ./usr/share/doc/tvk/copyright ./usr/share/doc/tvk/changelog.gz \
         ./usr/share/lintian/overrides/tvk; do
  grep -q " $f\( \|$\)" <<<"$contents" || fail "$deb lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
# dpkg-shlibdeps found the C library that tvk-dll and tvk-dos link against.
grep -q 'libc6' <<<"$depends" || fail "no shared-library dependencies computed (Depends: $depends)"
dpkg-deb -f "$deb" Package Version Section Maintainer Depends
version=$(dpkg-deb -f "$deb" Version)
logged=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[ "$version" = "$logged" ] ||
  fail "the package is version $version, packaging/changelog's latest entry is $logged"

step "lintian"
# Any error or warning fails, unless packaging/lintian-overrides explains
# it; notes (I:) are shown and pass. (Asked to show the overridden tags as
# well, lintian counts them as failures, so they are listed apart.)
set +e
report=$(lintian --fail-on error,warning --display-info "$deb")
status=$?
set -e
[ -z "$report" ] || printf '%s\n' "$report"
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings for $deb (exit status $status)"
overridden=$(lintian --show-overrides "$deb" | grep '^O: ' || true)
echo "lintian: no errors or warnings; overridden:"
printf '  %s\n' "${overridden:-none}"

step "dpkg -i"
dpkg -i "$deb"
trap 'dpkg -r tvk >/dev/null || true' EXIT

# Without arguments: the banner, the short usage and exit code 1.
set +e
out=$(/usr/bin/tvk 2>&1)
code=$?
set -e
want="$banner"$'\n''syntax: tvk -cyradfA <filedirg.000>'$'\n''        tvk ? for full help'
[ "$code" -eq 1 ] || fail "/usr/bin/tvk without arguments exited with $code, not 1"
[ "$out" = "$want" ] || fail "/usr/bin/tvk without arguments printed:"$'\n'"$out"
echo "/usr/bin/tvk: banner and short usage, exit code 1"

# The static program needs no shared library; the others do and find them.
ldd_out=$(ldd /usr/bin/tvk 2>&1 || true)
grep -q 'not a dynamic executable' <<<"$ldd_out" || fail "/usr/bin/tvk is not static:"$'\n'"$ldd_out"
for program in tvk-dll tvk-dos; do
  set +e
  first=$(/usr/bin/$program 2>&1 | head -n 1)
  set -e
  expected=$banner
  [ "$program" = tvk-dos ] && expected=$dos_banner
  [ "$first" = "$expected" ] || fail "/usr/bin/$program printed: $first"
done
echo "/usr/bin/tvk-dll, /usr/bin/tvk-dos: their banners"

# A real run on the example list: the roadmap on standard output.
roadmap=$(/usr/bin/tvk -d -rcon examples/filedirg.000 | tr -d '\r')
grep -qx "ROADMAP generated by $banner" <<<"$roadmap" || fail "no roadmap header from /usr/bin/tvk -rcon"
grep -q '^|- pub  *Public file areas$' <<<"$roadmap" || fail "no roadmap from /usr/bin/tvk -rcon:"$'\n'"$roadmap"
echo "/usr/bin/tvk -d -rcon examples/filedirg.000: a roadmap"

if command -v man >/dev/null 2>&1 && dpkg-query -W -f='${Status}' man-db 2>/dev/null | grep -q 'install ok installed'; then
  for name in tvk tvk-dll tvk-dos; do
    where=$(man -w "$name") || fail "man -w $name finds no page"
    echo "man -w $name: $where"
  done
  err=$(MANWIDTH=80 man -P cat tvk 2>&1 >/dev/null)
  [ -z "$err" ] || fail "man tvk complains:"$'\n'"$err"
else
  echo "man-db is not installed: the look-up of the installed page is skipped"
fi

step "dpkg -r"
trap - EXIT
dpkg -r tvk
[ ! -e /usr/bin/tvk ] || fail "/usr/bin/tvk is still there after dpkg -r"
[ ! -e /usr/share/man/man1/tvk.1.gz ] || fail "the manual page is still there after dpkg -r"
echo "package: built, installed, run and removed"
