#!/bin/sh
# Makes docs/roadmap.png again: the example list's roadmap with descriptions
# and colours (-d -A), drawn as a DOS screen draws it, in the code page 437
# font of Debian's ansilove. 85 columns: the header line's 84 then fit
# without a wrap. Run from anywhere, after the README's build:
#   sh docs/roadmap-png.sh [path/to/tvk]      # default: build/tvk
set -eu
cd "$(dirname "$0")/.."
tvk=${1:-build/tvk}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$tvk" -d -A -r"$tmp/roadmap.ans" examples/filedirg.000 >/dev/null
ansilove -q -f 80x25 -t ans -c 85 -o docs/roadmap.png "$tmp/roadmap.ans"
echo "docs/roadmap.png: $(wc -c <docs/roadmap.png) bytes"
