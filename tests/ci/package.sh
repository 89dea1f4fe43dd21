#!/usr/bin/env bash
# Builds the Debian package and tries it the way a sysop would: lints the
# manual page and the package, installs it with dpkg, runs the installed
# programs on the installed example list, looks the page up with man, and
# removes the package again; all in a scratch root (dpkg --root), so that
# the system is left as it was found, a tvk installed on it included. Runs
# as root (it installs what it lacks with apt-get, and dpkg sets the files'
# owner) and reads nothing from standard input. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

build=build-pkg
jobs=${TVK_JOBS:-$(nproc)}
page=docs/tvk.1
banner='talvork/2, beta #4 - board file area checker and roadmap writer'
dos_banner='talvork, beta #4 - board file area checker and roadmap writer'

step() { printf '\n=== %s\n' "$*"; }
fail() { printf 'package.sh: %s\n' "$*" >&2; exit 1; }

step "tools"
# man-db is not installed here: the look-up below runs only where a system
# has it.
bash tests/ci/packages.sh package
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
bash tests/ci/check-deb-contents.sh "$deb" || fail "$deb lacks files it must hold"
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

step "dpkg -i, into a scratch root"
# The package is installed, run and removed below a scratch root
# (dpkg --root), never in the system's own /usr: a tvk installed here
# stays as it is, at its version. The scratch root's package database
# holds only the packages that tvk depends on, as the system has them (their
# status and their file lists), so that dpkg checks the package's
# dependencies against this system's versions.
root=$(mktemp -d "${TMPDIR:-/tmp}/tvk-package-root.XXXXXX")
trap 'rm -rf "$root"' EXIT
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/arch "$admin/" 2>/dev/null || true
arch=$(dpkg-deb -f "$deb" Architecture)
read -r -a needed <<<"$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/:.*//; s/[[:space:]]//g' |
  sort -u | tr '\n' ' ')"
awk -v names=" ${needed[*]} " -v arch="$arch" '
  BEGIN { RS = ""; ORS = "\n\n" }
  {
    name = ""; architecture = ""
    if (match($0, /(^|\n)Package: [^\n]*/)) name = substr($0, RSTART, RLENGTH)
    if (match($0, /(^|\n)Architecture: [^\n]*/)) architecture = substr($0, RSTART, RLENGTH)
    sub(/^\n?Package: /, "", name); sub(/^\n?Architecture: /, "", architecture)
    if (index(names, " " name " ") && (architecture == arch || architecture == "all")) print
  }' /var/lib/dpkg/status >"$admin/status"
for name in "${needed[@]}"; do
  grep -q "^Package: $name\$" "$admin/status" || fail "$name, which tvk depends on, is not installed"
  for list in "/var/lib/dpkg/info/$name.list" "/var/lib/dpkg/info/$name:$arch.list"; do
    [ -f "$list" ] && cp "$list" "$admin/info/"
  done
done
# What the system has of tvk now, to compare at the end.
system_tvk() { dpkg-query -W -f='${db:Status-Abbrev} ${Version}' tvk 2>/dev/null || true; }
before=$(system_tvk)
dpkg --root="$root" --log=/dev/null -i "$deb"
bin=$root/usr/bin

# Without arguments: the banner, the short usage and exit code 1.
set +e
out=$("$bin/tvk" 2>&1)
code=$?
set -e
want="$banner"$'\n''syntax: tvk -cyradfA <filedirg.000>'$'\n''        tvk ? for full help'
[ "$code" -eq 1 ] || fail "the installed tvk without arguments exited with $code, not 1"
[ "$out" = "$want" ] || fail "the installed tvk without arguments printed:"$'\n'"$out"
echo "tvk: banner and short usage, exit code 1"

# The static program needs no shared library; the others do and find them.
ldd_out=$(ldd "$bin/tvk" 2>&1 || true)
grep -q 'not a dynamic executable' <<<"$ldd_out" || fail "the installed tvk is not static:"$'\n'"$ldd_out"
for program in tvk-dll tvk-dos; do
  set +e
  first=$("$bin/$program" 2>&1 | head -n 1)
  set -e
  expected=$banner
  [ "$program" = tvk-dos ] && expected=$dos_banner
  [ "$first" = "$expected" ] || fail "the installed $program printed: $first"
done
echo "tvk-dll, tvk-dos: their banners"

# A real run on the installed example list, as the manual's examples use
# it: the roadmap on standard output, the bytes of the one from the
# sources.
example=$root/usr/share/doc/tvk/examples/filedirg.000
cmp -s "$example" examples/filedirg.000 || fail "the installed example list is not examples/filedirg.000"
roadmap=$("$bin/tvk" -d -rcon "$example" | tr -d '\r')
grep -qx "ROADMAP generated by $banner" <<<"$roadmap" || fail "no roadmap header from tvk -rcon"
grep -q '^|- pub  *Public file areas$' <<<"$roadmap" || fail "no roadmap from tvk -rcon:"$'\n'"$roadmap"
echo "tvk -d -rcon /usr/share/doc/tvk/examples/filedirg.000: a roadmap"

if command -v man >/dev/null 2>&1 && dpkg-query -W -f='${Status}' man-db 2>/dev/null | grep -q 'install ok installed'; then
  for name in tvk tvk-dll tvk-dos; do
    where=$(man -M "$root/usr/share/man" -w "$name") || fail "man -w $name finds no page"
    echo "man -w $name: ${where#"$root"}"
  done
  err=$(MANWIDTH=80 man -M "$root/usr/share/man" -P cat tvk 2>&1 >/dev/null)
  [ -z "$err" ] || fail "man tvk complains:"$'\n'"$err"
else
  echo "man-db is not installed: the look-up of the installed page is skipped"
fi

step "dpkg -r, in the scratch root"
dpkg --root="$root" --log=/dev/null -r tvk
left=$(find "$root" -path "$admin" -prune -o ! -type d -print)
[ -z "$left" ] || fail "dpkg -r left files behind:"$'\n'"$left"
after=$(system_tvk)
[ "$after" = "$before" ] ||
  fail "the system's tvk changed: \"${before:-not installed}\" before, \"${after:-not installed}\" after"
if [ -n "$before" ]; then
  dpkg --verify tvk || fail "the files of the system's tvk changed"
  echo "the system's tvk ($before) is as it was, its files too (dpkg --verify)"
else
  echo "the system has no tvk installed, before and after"
fi
echo "package.sh: built, linted, installed, run and removed in a scratch root"
