#!/usr/bin/env bash
# Measures tvk on generated lists of every shape (board, scattered, flat,
# deep), at a board's sizes (1k and 10k lines) and at large ones (100k and
# 1M), side by side with tools that do the same work or the least a run
# can cost: `cp` of the same list at a board's sizes, `tree --fromfile`
# drawing the same virtual paths at the large ones, and `xargs mkdir -p`
# over the same disk directories. Each pair runs alternated in one loop
# (tvk first in odd rounds, the other tool first in even ones), so that
# both meet the machine in the same states; the tables show medians. With
# BASELINE, another build of tvk runs in the same loops, paired with this
# one (A B, B A). Prints markdown: the cases, the list sizes and the
# goals, each met or missed.
#
# Every command runs under tvk-timed, which takes its wall time from its
# start to its exit and its peak resident set, so that a run of a
# millisecond is not lost in the start of a shell around it.
#
# Installs what it lacks with apt-get (run it as root on a fresh machine),
# builds a plain Release tree in build-bench and works in a temporary
# directory on tmpfs (/dev/shm), which it removes at the end: the runs time
# the program's work, not a disk's write-out of the roadmap.
#
# Environment: RUNS (rounds of each pair, default 5), SMALL_RUNS (rounds
# at a board's sizes, default 41), TREE_RUNS (rounds with tree on the 1M
# lists, default 3; tvk and BASELINE go on for RUNS rounds), SLOW_RUNS
# (rounds with tree on the flat 100k list, which takes minutes, default 1),
# BASELINE (the tvk program of another build, to compare with), BENCH_TMP
# (where the temporary directory goes, default /dev/shm), JOBS (build jobs,
# default all cores). tree is not run on the flat 1M and the deep lists:
# its child search is linear, so those take it hours.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
small_runs=${SMALL_RUNS:-41}
tree_runs=${TREE_RUNS:-3}
slow_runs=${SLOW_RUNS:-1}
baseline=${BASELINE:-}
[ -z "$baseline" ] || baseline=$(realpath "$baseline")

packages=(cmake ninja-build g++ libbenchmark-dev tree)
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
timed=$PWD/build-bench/bench/tvk-timed

work=$(mktemp -d "${BENCH_TMP:-/dev/shm}/tvk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "generating lists in $work" >&2
for shape in board scattered flat deep; do
  "$gen" $shape 1000 ${shape}1k.lst
  "$gen" $shape 10000 ${shape}10k.lst
  "$gen" $shape 100000 ${shape}100k.lst --paths ${shape}100k.paths
  "$gen" $shape 1000000 ${shape}1m.lst --paths ${shape}1m.paths --user JOHN \
    --user-paths ${shape}1m.john
done
"$gen" board 100000 disk100k.lst --disk-root "$work/disk" --dirs disk100k.dirs
xargs mkdir -p <disk100k.dirs  # every disk directory exists before the runs

# calc EXPRESSION: the value of an awk expression.
calc() { awk "BEGIN {print $1}"; }

# run_once NAME COMMAND: runs COMMAND (words; a redirection only through
# sh -c '...') once under tvk-timed and appends its wall time in seconds
# to NAME.s and its peak resident set in KB to NAME.kb.
run_once() {
  local name=$1 words s kb
  eval "words=($2)"
  read -r s kb < <("$timed" "${words[@]}")
  echo "$s" >>"$name.s"
  echo "$kb" >>"$name.kb"
}

# median FILE: the median of the numbers in FILE, one a line.
median() { sort -g "$1" | awk '{t[NR] = $1} END {printf "%.6f", t[int((NR + 1) / 2)]}'; }
# ms SECONDS: the same time in milliseconds, for the tables.
ms() { awk -v s="$1" 'BEGIN {printf "%.2f", s * 1000}'; }
# peak_mb NAME: the largest peak of NAME's runs, in MB.
peak_mb() { sort -g "$1.kb" | tail -1 | awk '{printf "%.1f", $1 / 1024}'; }

# pair NAME ROUNDS OTHER-ROUNDS TVK-COMMAND [OTHER-COMMAND]: one untimed
# run of each, then ROUNDS rounds of tvk, alternated (A B, B A, ...) with
# the other command in the first OTHER-ROUNDS of them and with BASELINE's
# program (given tvk's arguments) in every one. The results go to
# NAME.tvk.*, NAME.base.* and NAME.other.*.
pair() {
  local name=$1 rounds=$2 other_rounds=$3 a=$4 b=${5:-} base="" i
  [ -n "$baseline" ] && base="$baseline ${a#"$tvk" }"
  rm -f "$name".tvk.* "$name".base.* "$name".other.*
  for c in "$a" "$base" "$b"; do [ -z "$c" ] || eval "$c" >/dev/null; done
  for ((i = 0; i < rounds; i++)); do
    local order=(tvk base other)
    ((i % 2 == 0)) || order=(other base tvk)
    for who in "${order[@]}"; do
      case $who in
        tvk) run_once "$name.tvk" "$a" ;;
        base) [ -z "$base" ] || run_once "$name.base" "$base" ;;
        other) [ -z "$b" ] || ((i >= other_rounds)) || run_once "$name.other" "$b" ;;
      esac
    done
  done
}

tree_of() { echo "tree --fromfile -U --noreport -o tree.out $1"; }

echo "measuring ($runs rounds of each pair, $small_runs at a board's sizes)" >&2
rows=()
# bench_case ID TITLE LIST ROUNDS OTHER-ROUNDS TVK-ARGS [OTHER-TITLE OTHER-COMMAND]
bench_case() {
  local id=$1 title=$2 list=$3 rounds=$4 other_rounds=$5 args=$6 other_title=${7:-} other=${8:-}
  echo "  $title: tvk $args $list${other:+ / $other_title}" >&2
  pair "$id" "$rounds" "$other_rounds" "$tvk $args $list" "$other"
  local ts
  ts=$(median "$id.tvk.s")
  eval "tvk_s_$id=$ts; tvk_mb_$id=$(peak_mb "$id.tvk")"
  local row="| $title | $(ms "$ts") | $(peak_mb "$id.tvk") |"
  if [ -n "$baseline" ]; then
    local bs
    bs=$(median "$id.base.s")
    eval "base_s_$id=$bs; base_mb_$id=$(peak_mb "$id.base")"
    row+=" $(ms "$bs") | $(printf '%.2f' "$(calc "$ts / $bs")") | $(peak_mb "$id.base") |"
  fi
  if [ -n "$other" ]; then
    local os
    os=$(median "$id.other.s")
    eval "other_s_$id=$os"
    row+=" \`$other_title\` ($other_rounds) | $(ms "$os") | $(peak_mb "$id.other") | $(printf '%.2f' "$(calc "$ts / $os")") |"
  else
    row+=" | | | |"
  fi
  rows+=("$row")
}

small_ids=()
for shape in board scattered flat deep; do
  for size in 1k 10k; do
    id=${shape:0:1}$size
    small_ids+=("$id:$shape $size")
    bench_case "$id" "$shape $size \`-d -r\`" "$shape$size.lst" "$small_runs" "$small_runs" \
      "-d -rmap" "cp" "cp $shape$size.lst copy"
  done
done
bench_case b100k "board 100k \`-d -r\`" board100k.lst "$runs" "$runs" "-d -rmap" \
  "tree --fromfile" "$(tree_of board100k.paths)"
bench_case b1m "board 1M \`-d -r\`" board1m.lst "$runs" "$tree_runs" "-d -rmap" \
  "tree --fromfile" "$(tree_of board1m.paths)"
bench_case j1m "board 1M \`-d -A -aJOHN -r\`" board1m.lst "$runs" "$tree_runs" \
  "-d -A -aJOHN -rmap" "tree --fromfile" "$(tree_of board1m.john)"
bench_case s100k "scattered 100k \`-d -r\`" scattered100k.lst "$runs" "$runs" "-d -rmap" \
  "tree --fromfile" "$(tree_of scattered100k.paths)"
bench_case s1m "scattered 1M \`-d -r\`" scattered1m.lst "$runs" "$tree_runs" "-d -rmap" \
  "tree --fromfile" "$(tree_of scattered1m.paths)"
bench_case f100k "flat 100k \`-r\`" flat100k.lst "$runs" "$slow_runs" "-rmap" \
  "tree --fromfile" "$(tree_of flat100k.paths)"
bench_case f1m "flat 1M \`-r\`" flat1m.lst "$runs" 0 "-rmap"
bench_case d100k "deep 100k \`-d -r\`" deep100k.lst "$runs" 0 "-d -rmap"
bench_case d1m "deep 1M \`-d -r\`" deep1m.lst "$runs" 0 "-d -rmap"
bench_case cy "disk 100k \`-cy\`, all present" disk100k.lst "$runs" "$runs" "-cy" \
  "xargs mkdir -p" "sh -c 'xargs mkdir -p <disk100k.dirs'"

size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN {printf "%.1f", b / 1048576}'; }

cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
echo
echo "Measured on $(nproc) × ${cpu:-unknown CPU}, $(date -u +%Y-%m-%d), on $(df --output=fstype . | tail -1)."
echo "Wall time of the program from its start to its exit, median of the rounds (in brackets"
echo "for the other tool; tvk ran $small_runs rounds at a board's sizes and $runs at the large ones,"
echo "alternated with the other tool${baseline:+ and with the baseline}); every command ran once untimed first. Each tvk"
echo "run writes over the roadmap of the run before, as a board's roadmap is made again over the"
echo "last one${baseline:+; the baseline is $baseline}."
echo
if [ -n "$baseline" ]; then
  echo "| case | tvk ms | tvk peak MB | baseline ms | tvk / baseline | baseline peak MB | other tool (rounds) | other ms | other peak MB | tvk / other |"
  echo "|---|---:|---:|---:|---:|---:|---|---:|---:|---:|"
else
  echo "| case | tvk ms | tvk peak MB | other tool (rounds) | other ms | other peak MB | tvk / other |"
  echo "|---|---:|---:|---|---:|---:|---:|"
fi
printf '%s\n' "${rows[@]}"
echo
echo "| list file | lines | MB |"
echo "|---|---:|---:|"
for f in board1k board10k board100k board1m scattered1k scattered10k scattered100k scattered1m \
  flat1k flat10k flat100k flat1m deep1k deep10k deep100k deep1m disk100k; do
  echo "| $f.lst | $(wc -l <"$f.lst") | $(size_mb "$f.lst") |"
done

verdict() { if [ "$(calc "($1) ? 1 : 0")" = 1 ]; then echo met; else echo missed; fi; }
value() { eval echo "\$$1"; }
echo
echo "| goal | measured | |"
echo "|---|---:|---|"
for entry in "${small_ids[@]}"; do
  id=${entry%%:*} title=${entry#*:}
  r=$(calc "$(value "tvk_s_$id") / $(value "other_s_$id")")
  echo "| $title \`-d -r\`: at most 1.5 × the time of \`cp\` | $(printf '%.2f' "$r")× | $(verdict "$r <= 1.5") |"
done
if [ -n "$baseline" ]; then
  for id in b1m j1m s1m f1m d1m; do
    r=$(calc "$(value "tvk_s_$id") / $(value "base_s_$id")")
    echo "| $id: no slower than the baseline | $(printf '%.2f' "$r") × its time | $(verdict "$r <= 1") |"
  done
fi
for id in b1m:board j1m:board s1m:scattered; do
  r=$(calc "$(value "other_s_${id%%:*}") / $(value "tvk_s_${id%%:*}")")
  echo "| ${id%%:*}: times faster than tree (for information) | $(printf '%.1f' "$r")× | |"
done
r=$(calc "$other_s_f100k / $tvk_s_f100k")
echo "| flat 100k \`-r\`: at least 100× faster than tree | $(printf '%.1f' "$r")× | $(verdict "$r >= 100") |"
for s in b s f d; do
  case $s in b) n=board ;; s) n=scattered ;; f) n=flat ;; d) n=deep ;; esac
  r=$(calc "$(value "tvk_s_${s}1m") / $(value "tvk_s_${s}100k")")
  echo "| $n: 1M time at most 15 × its 100k time | $(printf '%.1f' "$r")× | $(verdict "$r <= 15") |"
done
for c in b1m:board1m:1.5 j1m:board1m:1.5 s1m:scattered1m:1.5 f1m:flat1m:3 d1m:deep1m:3; do
  IFS=: read -r id f times <<<"$c"
  lim=$(calc "$times * $(size_mb "$f.lst")")
  mb=$(value "tvk_mb_$id")
  echo "| $id ($f.lst): peak memory at most $times × list size ($(printf '%.1f' "$lim") MB) | $mb MB | $(verdict "$mb <= $lim") |"
done
if [ -n "$baseline" ]; then
  worst="" worst_r=0
  for entry in "${small_ids[@]}" b100k: b1m: j1m: s100k: s1m: f100k: f1m: d100k: d1m: cy:; do
    id=${entry%%:*}
    r=$(calc "$(value "tvk_mb_$id") / $(value "base_mb_$id")")
    if [ "$(calc "($r > $worst_r) ? 1 : 0")" = 1 ]; then worst=$id worst_r=$r; fi
  done
  echo "| peak memory no more than the baseline's on any case | at most $(printf '%.2f' "$worst_r") × (${worst}) | $(verdict "$worst_r <= 1") |"
fi
r=$(calc "$tvk_s_cy / $other_s_cy")
echo "| \`-cy\` over existing directories: no slower than mkdir -p | $(printf '%.2f' "$r") × mkdir's time | $(verdict "$r <= 1") |"
