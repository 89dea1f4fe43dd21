#!/usr/bin/env bash
# Checks that the Debian package named as the argument holds every file
# that a tvk package must hold; names each one that is missing.
set -euo pipefail
deb=$1
contents=$(dpkg-deb -c "$deb")
status=0
for f in ./usr/bin/tvk ./usr/bin/tvk-dll ./usr/bin/tvk-dos ./usr/share/man/man1/tvk.1.gz \
         ./usr/share/man/man1/tvk-dll.1.gz ./usr/share/man/man1/tvk-dos.1.gz \
         ./usr/share/doc/tvk/copyright ./usr/share/doc/tvk/changelog.gz \
         ./usr/share/doc/tvk/examples/filedirg.000 \
         ./usr/share/lintian/overrides/tvk; do
  grep -q " $f\( \|$\)" <<<"$contents" || { printf '%s lacks %s\n' "$deb" "$f" >&2; status=1; }
done
exit $status
