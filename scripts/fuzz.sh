#!/usr/bin/env bash
# Runs each fuzz target of tests/fuzz (the server's read path, the form
# parsers, Range and conditional headers, the settings reader) for SECONDS
# (600 unless given), two at a time and at low priority. Inputs that reach
# new code are merged into the target's corpus, tests/fuzz/corpus/<target>;
# crashes, leaks and time-outs land in build/fuzz-findings/<target>/ with the
# log. Ends with one line per target and a non-zero status when any found
# something.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(request form range config)
bin=build/tests/fuzz/clang
jobs=${JOBS:-2}

if [ ! -d build ]; then
  echo "no build/ here: run scripts/build.sh first" >&2
  exit 1
fi
cmake --build build --target vintrel_fuzz_targets >/dev/null
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer

run_one() {
  local target=$1
  local out=build/fuzz-findings/$target corpus=tests/fuzz/corpus/$target
  local work
  work=$(mktemp -d)
  rm -rf "$out" && mkdir -p "$out" "$corpus"
  local status=0
  nice -n 10 "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/" "$work" "$corpus" >"$out/log.txt" 2>&1 || status=$?
  # Keep only the inputs that add coverage to what the corpus already reaches.
  nice -n 10 "$bin/fuzz_$target" -merge=1 "$corpus" "$work" >>"$out/log.txt" 2>&1 || true
  rm -rf "$work"
  local runs found
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$out/log.txt")
  found=$(find "$out" -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' | wc -l)
  printf '%-8s %6ss  %10s runs  corpus %4s inputs  findings %s (exit %s)\n' "$target" "$seconds" "${runs:-?}" \
    "$(ls "$corpus" | wc -l)" "$found" "$status" >"$out/summary.txt"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$target" &
done
wait || true
failed=0
for target in "${targets[@]}"; do
  cat "build/fuzz-findings/$target/summary.txt"
  grep -q 'findings 0 (exit 0)' "build/fuzz-findings/$target/summary.txt" || failed=1
done
exit $failed
