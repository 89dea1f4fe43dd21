#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# all at once, starting from the committed seeds (which every run replays
# first). Fails on any finding: a crash, a sanitizer report, a broken
# invariant, a hang or a leak.
#
#   TVK_FUZZ_SECONDS   seconds per target (default 60)
#   TVK_FUZZ_BUILD     build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${TVK_FUZZ_SECONDS:-60}
build=${TVK_FUZZ_BUILD:-build-fuzz}
targets=(options filter roadmap)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTVK_FUZZ=ON -DTVK_TESTS=OFF >/dev/null
cmake --build "$build" -j "${TVK_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}"

# New inputs go to a scratch corpus, so the committed seeds stay as they
# are; findings go to findings/<target>/.
out="$build/fuzz-run"
rm -rf "$out"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/findings/$t"
  "$build/fuzz/${t}_fuzz" "$out/corpus/$t" "fuzz/corpus/$t" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/findings/$t/" \
    >"$out/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    status=ok
  else
    status=FAILED
    failed=1
  fi
  # The last status line: executions, coverage, features, corpus.
  summary=$(grep -E '^#[0-9]+' "$out/$t.log" | tail -n 1 || true)
  printf '%-8s %-6s %s\n' "$t" "$status" "$summary"
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' \
    "$out/$t.log" | sed 's/^/         /' || true
done

if [ "$failed" -ne 0 ]; then
  for t in "${targets[@]}"; do
    if compgen -G "$out/findings/$t/*" >/dev/null; then
      printf '\n=== %s: findings in %s\n' "$t" "$out/findings/$t"
      ls -l "$out/findings/$t"
      grep -E 'ERROR|broken invariant|SUMMARY' "$out/$t.log" | head -n 20 || true
    fi
  done
  echo "fuzz: findings; logs in $out/<target>.log, inputs in $out/findings/" >&2
  echo "replay one with: $build/fuzz/<target>_fuzz <file>" >&2
  exit 1
fi
echo "fuzz.sh: logs in $out"
echo "fuzz.sh: ${#targets[@]} targets for $seconds s each, 0 findings"
