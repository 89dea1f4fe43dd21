#!/usr/bin/env bash
# Measures tvk on large generated lists, side by side with tools that do the
# same work: `tree --fromfile` drawing the same virtual paths, and `mkdir -p`
# over the same disk directories; and against `wc -l` on the same list file,
# the floor of one pass over its bytes (the page cache is warm: the list was
# just written and read). Prints markdown tables: wall time (median of
# several runs) and peak memory of each, their ratios, the list sizes, and
# the goals. Installs what it lacks with apt-get (run it as root on a fresh
# machine), builds a Release tree in build-bench and works in a temporary
# directory that it removes at the end.
#
# Environment: RUNS (runs of each tvk case and of mkdir -p, default 5),
# WARMUP (untimed runs of every command before its timed ones, default 1),
# TREE_RUNS (runs of tree on the board lists, default 3), SLOW_RUNS (runs
# of tree on the flat 100k list, which takes minutes, default 1),
# BENCH_TMP (where the temporary directory goes, default /tmp). tree on the
# flat 1M list is not run: its child search is linear, so it would take
# about a hundred times as long as on the flat 100k list.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
tree_runs=${TREE_RUNS:-3}
slow_runs=${SLOW_RUNS:-1}
warmup=${WARMUP:-1}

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
cmake --build build-bench -j "$(nproc)" >/dev/null
tvk=$PWD/build-bench/tvk
gen=$PWD/build-bench/bench/tvk-genlist
floor=$PWD/build-bench/bench/tvk-floor

work=$(mktemp -d "${BENCH_TMP:-/tmp}/tvk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "generating lists in $work" >&2
"$gen" board 100000 board100k.lst --paths board100k.paths
"$gen" board 1000000 board1m.lst --paths board1m.paths --user JOHN --user-paths board1m.john
"$gen" scattered 100000 scattered100k.lst --paths scattered100k.paths
"$gen" scattered 1000000 scattered1m.lst --paths scattered1m.paths
"$gen" flat 100000 flat100k.lst --paths flat100k.paths
"$gen" flat 1000000 flat1m.lst --paths flat1m.paths
"$gen" board 100000 disk100k.lst --disk-root "$work/disk" --dirs disk100k.dirs
xargs mkdir -p <disk100k.dirs  # every disk directory exists before the runs

# measure RUNS COMMAND...: runs COMMAND (output to /dev/null) WARMUP times
# untimed, then RUNS times, and prints the median wall time in seconds and
# the largest peak resident set in MB of the timed runs. Wall time is taken
# around GNU time, which reports the peak. The first runs of a command after
# other work are slower on a virtual machine whose host takes back the
# memory a guest frees: a program's fresh memory must then come from the
# host again, page by page (a tenth to three quarters of a tvk run here,
# most for the huge pages of its tree). The warm-up runs give every command
# the same start, and the runs follow one another, as the goals are set.
# With idle=S each timed run waits S seconds first, outside the time taken,
# as a board's one run after a while of other work meets the machine. With
# new_map=1 the roadmap file "map" is removed before each run, outside the
# time taken; otherwise each run writes over the roadmap of the run before,
# as a board's roadmap is made again over the last one.
measure() {
  local n=$1 i start end
  shift
  local times=()
  for ((i = 0; i < warmup; i++)); do
    if [ "${new_map:-0}" = 1 ]; then rm -f map; fi
    "$@" >/dev/null
  done
  : >mem
  for ((i = 0; i < n; i++)); do
    if [ "${new_map:-0}" = 1 ]; then rm -f map; fi
    if [ -n "${idle:-}" ]; then sleep "$idle"; fi
    start=$EPOCHREALTIME
    /usr/bin/time -a -o mem -f '%M' "$@" >/dev/null
    end=$EPOCHREALTIME
    times+=("$(calc "$end - $start")")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{t[NR] = $1} END {printf "%.3f ", t[int((NR + 1) / 2)]}'
  sort -g mem | tail -1 | awk '{printf "%.1f\n", $1 / 1024}'
}

# calc EXPRESSION: the value of an awk expression.
calc() { awk "BEGIN {print $1}"; }

rows=()
declare -A tvk_s tvk_mb other_s wc_s floor_s
# case NAME LINES LIST TVK-ARGS... -- OTHER-NAME OTHER-RUNS OTHER-COMMAND...
# TVK-ARGS name LIST where tvk takes it.
bench_case() {
  local name=$1 lines=$2 list=$3
  shift 3
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  local other=$1 other_runs=$2
  shift 2
  echo "  $name: tvk ${args[*]}" >&2
  read -r ts tm < <(measure "$runs" "$tvk" "${args[@]}")
  tvk_s[$name]=$ts
  tvk_mb[$name]=$tm
  if [ -z "${wc_s[$list]:-}" ]; then
    echo "  $list: wc -l" >&2
    read -r ws _ < <(measure "$runs" wc -l "$list")
    wc_s[$list]=$ws
  fi
  local ws=${wc_s[$list]}
  local per_wc
  per_wc=$(printf '%.1f' "$(calc "$ts / $ws")")
  if [ "$other_runs" -gt 0 ]; then
    echo "  $name: $other" >&2
    read -r os om < <(measure "$other_runs" "$@")
    other_s[$name]=$os
    ratio=$(printf '%.1f' "$(calc "$os / $ts")")
    rows+=("| $name | $lines | $ts | $tm | $ws | ${per_wc}× | \`$other\` ($other_runs) | $os | $om | ${ratio}× |")
  else
    if [ "$other" = - ]; then
      rows+=("| $name | $lines | $ts | $tm | $ws | ${per_wc}× | | | | |")
    else
      rows+=("| $name | $lines | $ts | $tm | $ws | ${per_wc}× | \`$other\` | not run | | |")
    fi
  fi
}

# floor_case NAME LINES LIST CASE: measures tvk-floor, the part of tvk's run
# of CASE (the case just measured) that is the system's: reading LIST,
# fresh memory as large as that run's peak (less tvk-floor's own peak
# without any), and writing as many bytes as its roadmap over a file.
# What tvk takes beyond it is its own work.
floor_case() {
  local name=$1 lines=$2 list=$3 case=$4
  local bytes base mb fs fm
  bytes=$(stat -c %s map)
  read -r _ base < <(measure 1 "$floor" "$list" 0 floor.out 0)
  mb=$(calc "(${tvk_mb[$case]} > $base ? int(${tvk_mb[$case]} - $base + 0.5) : 0)")
  echo "  $name: tvk-floor $list $mb floor.out $bytes" >&2
  read -r fs fm < <(measure "$runs" "$floor" "$list" "$mb" floor.out "$bytes")
  floor_s[$case]=$fs
  local ws=${wc_s[$list]}
  rows+=("| $name | $lines | $fs | $fm | $ws | $(printf '%.1f' "$(calc "$fs / $ws")")× | | | | |")
}

# The seconds of rest before each run of the rows that show a single run:
# the host here takes freed memory back within about two.
rest=3
echo "measuring ($runs runs of each tvk case)" >&2
# tree writes its drawing to a file, as tvk writes its roadmap.
tree_cmd=(tree --fromfile -U --noreport -o tree.out)
bench_case "board 100k \`-d -r\`" 100000 board100k.lst -d -rmap board100k.lst -- \
  "tree --fromfile" "$tree_runs" "${tree_cmd[@]}" board100k.paths
bench_case "board 1M \`-d -r\`" 1000000 board1m.lst -d -rmap board1m.lst -- \
  "tree --fromfile" "$tree_runs" "${tree_cmd[@]}" board1m.paths
floor_case "board 1M, the system's share alone (\`tvk-floor\`)" 1000000 board1m.lst \
  "board 1M \`-d -r\`"
new_map=1 bench_case "board 1M \`-d -r\`, new roadmap file each run" 1000000 board1m.lst -d -rmap \
  board1m.lst -- - 0
idle=$rest bench_case "board 1M \`-d -r\`, each run after $rest s of rest" 1000000 board1m.lst \
  -d -rmap board1m.lst -- - 0
bench_case "scattered 100k \`-d -r\`" 100000 scattered100k.lst -d -rmap scattered100k.lst -- \
  "tree --fromfile" "$tree_runs" "${tree_cmd[@]}" scattered100k.paths
bench_case "scattered 1M \`-d -r\`" 1000000 scattered1m.lst -d -rmap scattered1m.lst -- \
  "tree --fromfile" "$tree_runs" "${tree_cmd[@]}" scattered1m.paths
floor_case "scattered 1M, the system's share alone (\`tvk-floor\`)" 1000000 scattered1m.lst \
  "scattered 1M \`-d -r\`"
new_map=1 bench_case "scattered 1M \`-d -r\`, new roadmap file each run" 1000000 scattered1m.lst \
  -d -rmap scattered1m.lst -- - 0
idle=$rest bench_case "scattered 1M \`-d -r\`, each run after $rest s of rest" 1000000 \
  scattered1m.lst -d -rmap scattered1m.lst -- - 0
bench_case "flat 100k \`-r\`" 100000 flat100k.lst -rmap flat100k.lst -- \
  "tree --fromfile" "$slow_runs" "${tree_cmd[@]}" flat100k.paths
bench_case "flat 1M \`-r\`" 1000000 flat1m.lst -rmap flat1m.lst -- "tree --fromfile" 0
bench_case "board 1M \`-d -A -aJOHN -r\`" 1000000 board1m.lst -d -A -aJOHN -rmap board1m.lst -- \
  "tree --fromfile" "$tree_runs" "${tree_cmd[@]}" board1m.john
bench_case "disk 100k \`-cy\`, all present" 100000 disk100k.lst -cy disk100k.lst -- \
  "xargs mkdir -p" "$runs" sh -c 'xargs mkdir -p <disk100k.dirs'

size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN {printf "%.1f", b / 1048576}'; }

cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
echo
echo "Measured on $(nproc) × ${cpu:-unknown CPU}, $(date -u +%Y-%m-%d); wall time, median of $runs runs"
echo "for tvk, wc -l and mkdir -p and of the number of runs in brackets for tree, which is slow; every"
echo "command ran $warmup time(s) untimed before. tree is not run on flat 1M: its child search is"
echo "linear, so that would take about 100 times its flat 100k time. wc -l reads the same list file,"
echo "which the page cache holds. Each tvk run writes over the roadmap of the run before (as a"
echo "board's roadmap is made again over the last one), except in the rows \"new roadmap file each"
echo "run\", where it is removed before each run. In the rows \"each run after $rest s of rest\" each"
echo "timed run waited $rest s first, as a board's one run after other work meets a virtual machine"
echo "whose host takes back the memory freed meanwhile. tvk-floor does the system's share of a tvk run:"
echo "it reads the list as tvk does, finding each line feed, takes fresh memory as large as tvk's"
echo "peak and writes the roadmap's size over a file; the rest of tvk's time is its own work."
echo
echo "| case | lines | tvk s | tvk peak MB | wc -l s | tvk / wc -l | other tool (runs) | other s | other peak MB | other / tvk |"
echo "|---|---:|---:|---:|---:|---:|---|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
echo
echo "| list file | lines | MB | 3 × MB |"
echo "|---|---:|---:|---:|"
for f in board100k board1m scattered100k scattered1m flat100k flat1m disk100k; do
  mb=$(size_mb "$f.lst")
  echo "| $f.lst | $(wc -l <"$f.lst") | $mb | $(printf '%.1f' "$(calc "3 * $mb")") |"
done

b1m="board 1M \`-d -r\`"
s1m="scattered 1M \`-d -r\`"
f100k="flat 100k \`-r\`"
f1m="flat 1M \`-r\`"
cy="disk 100k \`-cy\`, all present"
verdict() { if [ "$(calc "($1) ? 1 : 0")" = 1 ]; then echo met; else echo missed; fi; }
echo
echo "| goal | measured | |"
echo "|---|---:|---|"
r=$(calc "${other_s[$b1m]} / ${tvk_s[$b1m]}")
echo "| board 1M \`-d -r\`: at least 10× faster than tree | $(printf '%.1f' "$r")× | $(verdict "$r >= 10") |"
r=$(calc "${other_s[$s1m]} / ${tvk_s[$s1m]}")
echo "| scattered 1M \`-d -r\`: at least 10× faster than tree | $(printf '%.1f' "$r")× | $(verdict "$r >= 10") |"
r=$(calc "${tvk_s[$b1m]} / ${wc_s[board1m.lst]}")
echo "| board 1M \`-d -r\`: at most 8 × the time of wc -l | $(printf '%.1f' "$r")× | $(verdict "$r <= 8") |"
r=$(calc "${tvk_s[$s1m]} / ${wc_s[scattered1m.lst]}")
echo "| scattered 1M \`-d -r\`: at most 20 × the time of wc -l | $(printf '%.1f' "$r")× | $(verdict "$r <= 20") |"
for c in "$b1m" "$s1m"; do
  f=board1m.lst
  [ "$c" = "$s1m" ] && f=scattered1m.lst
  lim=$(calc "3 * $(size_mb $f)")
  echo "| $c: peak memory at most 3 × list size ($(printf '%.1f' "$lim") MB) | ${tvk_mb[$c]} MB | $(verdict "${tvk_mb[$c]} <= $lim") |"
done
if [ -n "${other_s[$f100k]:-}" ]; then
  r=$(calc "${other_s[$f100k]} / ${tvk_s[$f100k]}")
  echo "| flat 100k: at least 100× faster than tree | $(printf '%.0f' "$r")× | $(verdict "$r >= 100") |"
fi
r=$(calc "${tvk_s[$f1m]} / ${tvk_s[$f100k]}")
echo "| flat 1M: at most 12 × the time of flat 100k | $(printf '%.1f' "$r")× | $(verdict "$r <= 12") |"
r=$(calc "${tvk_s[$cy]} / ${other_s[$cy]}")
echo "| \`-cy\` over existing directories: no slower than mkdir -p | $(printf '%.2f' "$r") × mkdir's time | $(verdict "$r <= 1") |"

# tvk's own work: its time less the system's share, against what the goal
# of at most so many times wc -l leaves for it.
echo
echo "| case | tvk s | system's share s (tvk-floor) | tvk's own work s | own work the wc -l goal leaves s |"
echo "|---|---:|---:|---:|---:|"
for c in "$b1m" "$s1m"; do
  f=board1m.lst limit=8
  [ "$c" = "$s1m" ] && f=scattered1m.lst limit=20
  own=$(calc "${tvk_s[$c]} - ${floor_s[$c]}")
  left=$(calc "$limit * ${wc_s[$f]} - ${floor_s[$c]}")
  echo "| $c | ${tvk_s[$c]} | ${floor_s[$c]} | $(printf '%.3f' "$own") | $(printf '%.3f' "$left") |"
done
