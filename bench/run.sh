#!/usr/bin/env bash
# Measures tvk on large generated lists, side by side with tools that do the
# same work: `tree --fromfile` drawing the same virtual paths, and `mkdir -p`
# over the same disk directories; and against `wc -l` on the same list file,
# the floor of one pass over its bytes (the page cache is warm: the list was
# just written and read). Prints markdown tables: wall time (median of
# several runs) and peak memory of each, their ratios, the list sizes, and
# the goals. Installs what it lacks with apt-get (run it as root on a fresh
# machine), builds a Release tree in build-bench and works in a temporary
# directory that it removes at the end. In each case tvk, wc -l and the other
# tool take turns, run by run.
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
# the largest peak resident set in MB of the timed runs. For a command that
# is not set against another one (tvk-floor).
measure() {
  local n=$1
  shift
  local -a alone=("$@")
  measure_together "$n" alone
  echo "${m_s[0]} ${m_mb[0]}"
}

# measure_together RUNS NAME [RUNS NAME]...: each NAME is an array holding a
# command. Runs every command (output to /dev/null) WARMUP times untimed,
# then in rounds: each round runs each command once that has timed runs
# left to take in it, RUNS of them in all, spread over the rounds. Sets
# m_s[k] to the median wall time in seconds and m_mb[k] to the largest peak
# resident set in MB of the k-th command's timed runs. Wall time is taken
# around GNU time, which reports the peak.
#
# The commands take turns because the goals are ratios of their times: on a
# virtual machine shared with other work the same program takes a fifth to
# a half longer in one stretch of a minute than in the next, and runs taken
# one command after the other would set a command's slow stretch against
# another's fast one. In turns, every command meets the same stretches. The
# first runs of a command after other work are slower on a virtual machine
# whose host takes back the memory a guest frees (a tenth to a third of a
# tvk run here), whatever the command; the warm-up runs give every command
# the same start. With new_map=1 the roadmap file "map" is removed before
# each run, outside the time taken; otherwise each run writes over the
# roadmap of the run before, as a board's roadmap is made again over the
# last one.
measure_together() {
  local -a counts=() names=()
  while [ $# -gt 0 ]; do counts+=("$1"); names+=("$2"); shift 2; done
  local k i rounds=0 start end
  for k in "${!names[@]}"; do
    [ "${counts[$k]}" -gt "$rounds" ] && rounds=${counts[$k]}
    local -n cmd=${names[$k]}
    for ((i = 0; i < warmup; i++)); do
      if [ "${new_map:-0}" = 1 ]; then rm -f map; fi
      "${cmd[@]}" >/dev/null
    done
    : >"mem.$k"
    : >"times.$k"
    unset -n cmd
  done
  for ((i = 1; i <= rounds; i++)); do
    for k in "${!names[@]}"; do
      # Command k takes its c-th run in the round where c * rounds / counts
      # first reaches i: its runs lie evenly over the rounds, ending in the
      # last.
      local c=${counts[$k]}
      [ $((i * c / rounds)) -gt $(((i - 1) * c / rounds)) ] || continue
      local -n cmd=${names[$k]}
      if [ "${new_map:-0}" = 1 ]; then rm -f map; fi
      start=$EPOCHREALTIME
      /usr/bin/time -a -o "mem.$k" -f '%M' "${cmd[@]}" >/dev/null
      end=$EPOCHREALTIME
      calc "$end - $start" >>"times.$k"
      unset -n cmd
    done
  done
  m_s=() m_mb=()
  for k in "${!names[@]}"; do
    m_s[$k]=$(sort -g "times.$k" | awk '{t[NR] = $1} END {printf "%.3f", t[int((NR + 1) / 2)]}')
    m_mb[$k]=$(sort -g "mem.$k" | tail -1 | awk '{printf "%.1f", $1 / 1024}')
  done
}

# calc EXPRESSION: the value of an awk expression.
calc() { awk "BEGIN {print $1}"; }

rows=()
declare -A tvk_s tvk_mb other_s wc_s floor_s
# case NAME LINES LIST TVK-ARGS... -- OTHER-NAME OTHER-RUNS OTHER-COMMAND...
# TVK-ARGS name LIST where tvk takes it. tvk, wc -l on LIST and the other
# command take turns.
bench_case() {
  local name=$1 lines=$2 list=$3
  shift 3
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  local other=$1 other_runs=$2
  shift 2
  local -a tvk_run=("$tvk" "${args[@]}") wc_run=(wc -l "$list") other_run=("$@")
  if [ "$other_runs" -gt 0 ]; then
    echo "  $name: tvk ${args[*]}, wc -l, $other in turns" >&2
    measure_together "$runs" tvk_run "$runs" wc_run "$other_runs" other_run
  else
    echo "  $name: tvk ${args[*]}, wc -l in turns" >&2
    measure_together "$runs" tvk_run "$runs" wc_run
  fi
  local ts=${m_s[0]} tm=${m_mb[0]} ws=${m_s[1]}
  tvk_s[$name]=$ts
  tvk_mb[$name]=$tm
  wc_s[$name]=$ws
  local per_wc
  per_wc=$(printf '%.1f' "$(calc "$ts / $ws")")
  if [ "$other_runs" -gt 0 ]; then
    local os=${m_s[2]} om=${m_mb[2]}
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
# What tvk takes beyond it is its own work. tvk-floor and wc -l take turns.
floor_case() {
  local name=$1 lines=$2 list=$3 case=$4
  local bytes base mb
  bytes=$(stat -c %s map)
  read -r _ base < <(measure 1 "$floor" "$list" 0 floor.out 0)
  mb=$(calc "(${tvk_mb[$case]} > $base ? int(${tvk_mb[$case]} - $base + 0.5) : 0)")
  echo "  $name: tvk-floor $list $mb floor.out $bytes, wc -l in turns" >&2
  local -a floor_run=("$floor" "$list" "$mb" floor.out "$bytes") wc_run=(wc -l "$list")
  measure_together "$runs" floor_run "$runs" wc_run
  floor_s[$case]=${m_s[0]}
  rows+=("| $name | $lines | ${m_s[0]} | ${m_mb[0]} | ${m_s[1]} | $(printf '%.1f' "$(calc "${m_s[0]} / ${m_s[1]}")")× | | | | |")
}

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
bench_case "scattered 100k \`-d -r\`" 100000 scattered100k.lst -d -rmap scattered100k.lst -- \
  "tree --fromfile" "$tree_runs" "${tree_cmd[@]}" scattered100k.paths
bench_case "scattered 1M \`-d -r\`" 1000000 scattered1m.lst -d -rmap scattered1m.lst -- \
  "tree --fromfile" "$tree_runs" "${tree_cmd[@]}" scattered1m.paths
floor_case "scattered 1M, the system's share alone (\`tvk-floor\`)" 1000000 scattered1m.lst \
  "scattered 1M \`-d -r\`"
new_map=1 bench_case "scattered 1M \`-d -r\`, new roadmap file each run" 1000000 scattered1m.lst \
  -d -rmap scattered1m.lst -- - 0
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
echo "command ran $warmup time(s) untimed before. In each case tvk, wc -l and the other tool took"
echo "turns, a run of each in a round, so that their ratios compare runs of the same stretch of"
echo "time on a machine whose speed drifts. tree is not run on flat 1M: its child search is"
echo "linear, so that would take about 100 times its flat 100k time. wc -l reads the same list file,"
echo "which the page cache holds. Each tvk run writes over the roadmap of the run before (as a"
echo "board's roadmap is made again over the last one), except in the rows \"new roadmap file each"
echo "run\", where it is removed before each run. tvk-floor does the system's share of a tvk run:"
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
r=$(calc "${tvk_s[$b1m]} / ${wc_s[$b1m]}")
echo "| board 1M \`-d -r\`: at most 8 × the time of wc -l | $(printf '%.1f' "$r")× | $(verdict "$r <= 8") |"
r=$(calc "${tvk_s[$s1m]} / ${wc_s[$s1m]}")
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
  limit=8
  [ "$c" = "$s1m" ] && limit=20
  own=$(calc "${tvk_s[$c]} - ${floor_s[$c]}")
  left=$(calc "$limit * ${wc_s[$c]} - ${floor_s[$c]}")
  echo "| $c | ${tvk_s[$c]} | ${floor_s[$c]} | $(printf '%.3f' "$own") | $(printf '%.3f' "$left") |"
done
