#!/usr/bin/env bash
# Measures tvk on large generated lists of every shape (board, scattered,
# flat, deep) side by side with tools that do the same work: `tree
# --fromfile` drawing the same virtual paths, and `xargs mkdir -p` over the
# same disk directories. Each pair runs alternated in one loop (tvk first in
# odd rounds, the other tool first in even ones), so that both meet the
# machine in the same states; the tables show medians. `wc -l` on each list
# is shown for information. Prints markdown: the cases, the list sizes and
# the goals, each met or missed.
#
# Installs what it lacks with apt-get (run it as root on a fresh machine),
# builds a plain Release tree in build-bench and works in a temporary
# directory that it removes at the end.
#
# Environment: RUNS (rounds of each pair, default 5), TREE_RUNS (rounds
# with tree on the 1M lists, default 3), SLOW_RUNS (rounds with tree on the
# flat 100k list, which takes minutes, default 1), BENCH_TMP (where the
# temporary directory goes, default /tmp), JOBS (build jobs, default all
# cores). tree is not run on the flat 1M
# and the deep lists: its child search is linear, so those take it hours.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
tree_runs=${TREE_RUNS:-3}
slow_runs=${SLOW_RUNS:-1}

packages=(cmake ninja-build g++ libbenchmark-dev tree time)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

echo "building (Release) in build-bench" >&2
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVK_BENCH=ON -DTVK_TESTS=OFF \
  >/dev/null
cmake --build build-bench -j "${JOBS:-$(nproc)}" >/dev/null
tvk=$PWD/build-bench/tvk
gen=$PWD/build-bench/bench/tvk-genlist

work=$(mktemp -d "${BENCH_TMP:-/tmp}/tvk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "generating lists in $work" >&2
for shape in board scattered flat deep; do
  "$gen" $shape 100000 ${shape}100k.lst --paths ${shape}100k.paths
  "$gen" $shape 1000000 ${shape}1m.lst --paths ${shape}1m.paths --user JOHN \
    --user-paths ${shape}1m.john
done
"$gen" board 100000 disk100k.lst --disk-root "$work/disk" --dirs disk100k.dirs
xargs mkdir -p <disk100k.dirs  # every disk directory exists before the runs

# calc EXPRESSION: the value of an awk expression.
calc() { awk "BEGIN {print $1}"; }

# run_once NAME COMMAND: runs COMMAND (a shell command line, its output to
# /dev/null) once and appends its wall time in seconds to NAME.s and its
# peak resident set in KB to NAME.kb. Wall time is taken around GNU time,
# which reports the peak.
run_once() {
  local name=$1 start end
  start=$EPOCHREALTIME
  /usr/bin/time -a -o "$name.kb" -f '%M' sh -c "$2" >/dev/null
  end=$EPOCHREALTIME
  calc "$end - $start" >>"$name.s"
}

# median FILE: the median of the numbers in FILE, one a line.
median() { sort -g "$1" | awk '{t[NR] = $1} END {printf "%.3f", t[int((NR + 1) / 2)]}'; }
# peak_mb NAME: the largest peak of NAME's runs, in MB.
peak_mb() { sort -g "$1.kb" | tail -1 | awk '{printf "%.1f", $1 / 1024}'; }

# pair NAME ROUNDS TVK-COMMAND [OTHER-COMMAND]: one untimed run of each,
# then ROUNDS rounds of both, alternated (A B, B A, ...); without an other
# command, ROUNDS runs of tvk. The results go to NAME.tvk.* and NAME.other.*.
pair() {
  local name=$1 rounds=$2 a=$3 b=${4:-} i
  rm -f "$name".tvk.* "$name".other.*
  sh -c "$a" >/dev/null
  [ -n "$b" ] && sh -c "$b" >/dev/null
  for ((i = 0; i < rounds; i++)); do
    if [ -z "$b" ]; then
      run_once "$name.tvk" "$a"
    elif ((i % 2 == 0)); then
      run_once "$name.tvk" "$a"
      run_once "$name.other" "$b"
    else
      run_once "$name.other" "$b"
      run_once "$name.tvk" "$a"
    fi
  done
}

tree_of() { echo "tree --fromfile -U --noreport -o tree.out $1"; }

echo "measuring ($runs rounds of each pair)" >&2
rows=()
# bench_case ID TITLE LIST ROUNDS TVK-ARGS [OTHER-TITLE OTHER-COMMAND]
bench_case() {
  local id=$1 title=$2 list=$3 rounds=$4 args=$5 other_title=${6:-} other=${7:-}
  echo "  $title: tvk $args $list${other:+ / $other_title}" >&2
  pair "$id" "$rounds" "$tvk $args $list" "$other"
  [ -f "$list.wc.s" ] || { pair "$list.wc" "$runs" "wc -l $list"; mv "$list.wc.tvk.s" "$list.wc.s"; }
  local ts wc
  ts=$(median "$id.tvk.s")
  wc=$(median "$list.wc.s")
  eval "tvk_s_$id=$ts; tvk_mb_$id=$(peak_mb "$id.tvk")"
  local row="| $title | $ts | $(peak_mb "$id.tvk") | $wc | $(printf '%.1f' "$(calc "$ts / $wc")")× |"
  if [ -n "$other" ]; then
    local os
    os=$(median "$id.other.s")
    eval "other_s_$id=$os"
    row+=" \`$other_title\` ($rounds) | $os | $(peak_mb "$id.other") | $(printf '%.1f' "$(calc "$os / $ts")")× |"
  else
    row+=" | | | |"
  fi
  rows+=("$row")
}

bench_case b100k "board 100k \`-d -r\`" board100k.lst "$runs" "-d -rmap" \
  "tree --fromfile" "$(tree_of board100k.paths)"
bench_case b1m "board 1M \`-d -r\`" board1m.lst "$tree_runs" "-d -rmap" \
  "tree --fromfile" "$(tree_of board1m.paths)"
bench_case j1m "board 1M \`-d -A -aJOHN -r\`" board1m.lst "$tree_runs" "-d -A -aJOHN -rmap" \
  "tree --fromfile" "$(tree_of board1m.john)"
bench_case s100k "scattered 100k \`-d -r\`" scattered100k.lst "$runs" "-d -rmap" \
  "tree --fromfile" "$(tree_of scattered100k.paths)"
bench_case s1m "scattered 1M \`-d -r\`" scattered1m.lst "$tree_runs" "-d -rmap" \
  "tree --fromfile" "$(tree_of scattered1m.paths)"
bench_case f100k "flat 100k \`-r\`" flat100k.lst "$slow_runs" "-rmap" \
  "tree --fromfile" "$(tree_of flat100k.paths)"
bench_case f1m "flat 1M \`-r\`" flat1m.lst "$runs" "-rmap"
bench_case d100k "deep 100k \`-d -r\`" deep100k.lst "$runs" "-d -rmap"
bench_case d1m "deep 1M \`-d -r\`" deep1m.lst "$runs" "-d -rmap"
bench_case cy "disk 100k \`-cy\`, all present" disk100k.lst "$runs" "-cy" \
  "xargs mkdir -p" "xargs mkdir -p <disk100k.dirs"

size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN {printf "%.1f", b / 1048576}'; }

cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
echo
echo "Measured on $(nproc) × ${cpu:-unknown CPU}, $(date -u +%Y-%m-%d). Wall time, median of the"
echo "rounds in brackets (tvk and the other tool alternated in each round; $runs runs where tvk runs"
echo "alone); every command ran once untimed first. Each tvk run writes over the roadmap of the"
echo "run before, as a board's roadmap is made again over the last one. wc -l reads the same list,"
echo "which the page cache holds; its ratio is for information."
echo
echo "| case | tvk s | tvk peak MB | wc -l s | tvk / wc -l | other tool (rounds) | other s | other peak MB | other / tvk |"
echo "|---|---:|---:|---:|---:|---|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
echo
echo "| list file | lines | MB | 3 × MB |"
echo "|---|---:|---:|---:|"
for f in board100k board1m scattered100k scattered1m flat100k flat1m deep100k deep1m disk100k; do
  mb=$(size_mb "$f.lst")
  echo "| $f.lst | $(wc -l <"$f.lst") | $mb | $(printf '%.1f' "$(calc "3 * $mb")") |"
done

verdict() { if [ "$(calc "($1) ? 1 : 0")" = 1 ]; then echo met; else echo missed; fi; }
faster() {  # faster ID TITLE TIMES
  local r
  r=$(calc "$(eval echo \$other_s_$1) / $(eval echo \$tvk_s_$1)")
  echo "| $2: at least $3× faster than tree | $(printf '%.1f' "$r")× | $(verdict "$r >= $3") |"
}
echo
echo "| goal | measured | |"
echo "|---|---:|---|"
faster b1m "board 1M \`-d -r\`" 7
faster s1m "scattered 1M \`-d -r\`" 5
faster f100k "flat 100k \`-r\`" 100
for s in b s f d; do
  case $s in b) n=board ;; s) n=scattered ;; f) n=flat ;; d) n=deep ;; esac
  r=$(calc "$(eval echo \$tvk_s_${s}1m) / $(eval echo \$tvk_s_${s}100k)")
  echo "| $n: 1M time at most 15 × its 100k time | $(printf '%.1f' "$r")× | $(verdict "$r <= 15") |"
done
for c in b1m:board1m j1m:board1m s1m:scattered1m f1m:flat1m d1m:deep1m; do
  id=${c%%:*} f=${c#*:}
  lim=$(calc "3 * $(size_mb "$f.lst")")
  mb=$(eval echo \$tvk_mb_$id)
  echo "| $id ($f.lst): peak memory at most 3 × list size ($(printf '%.1f' "$lim") MB) | $mb MB | $(verdict "$mb <= $lim") |"
done
r=$(calc "$tvk_s_cy / $other_s_cy")
echo "| \`-cy\` over existing directories: no slower than mkdir -p | $(printf '%.2f' "$r") × mkdir's time | $(verdict "$r <= 1") |"
