#!/usr/bin/env bash
# Runs every fuzz target of a build (every BUILD_DIR/fuzz/*_fuzzer) for SECONDS each (with its dictionary when fuzz/dict has
# one), new inputs kept under the build folder, and prints each target's executions and
# coverage from libFuzzer's last status line.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
status=0
summary=()
for program in "$build"/fuzz/*_fuzzer; do
  target=$(basename "$program" _fuzzer)
  work="$build/fuzz/corpus/$target"
  log="$build/fuzz/$target.log"
  mkdir -p "$work"
  dict=()
  [[ -f "fuzz/dict/$target.dict" ]] && dict=(-dict="fuzz/dict/$target.dict")
  echo "== ${target}_fuzzer for ${seconds}s" >&2
  if ! LD_LIBRARY_PATH="$build/sim/lib" ASAN_OPTIONS=detect_leaks=1 \
      "$build/fuzz/${target}_fuzzer" "$work" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz/$target-" "${dict[@]}" \
      >"$log" 2>&1; then
    echo "${target}_fuzzer FAILED, see $log" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  runs=$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}' | tail -n 1 || true)
  summary+=("${target}_fuzzer: ${runs:-?} executions in ${seconds}s; ${done_line:-no final status}")
done
printf '%s\n' "${summary[@]}"
exit $status
