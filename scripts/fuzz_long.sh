#!/usr/bin/env bash
# Runs every fuzz target at once for SECONDS, the JOBS cores split between them (libFuzzer's
# fork mode, one worker per core, lookup with the largest share), each with its dictionary
# when fuzz/dict has one, then prints each target's executions and coverage from its last status
# line. New inputs are kept under the build folder.
# Usage: scripts/fuzz_long.sh BUILD_DIR SECONDS JOBS
set -euo pipefail
build=$1
seconds=$2
jobs=$3
# Every built target; weights of the cores: lookup's inputs are cheapest and it must run the
# most, the library's catalog and entry points next, every other target one share.
targets=()
for program in "$build"/fuzz/*_fuzzer; do targets+=("$(basename "$program" _fuzzer)"); done
declare -A weight=([lookup]=3 [catalog]=2 [entry_points]=2)
declare -A workers=()
total=0
for target in "${targets[@]}"; do total=$((total + ${weight[$target]:-1})); done
given=0
for target in "${targets[@]}"; do
  workers[$target]=$((jobs * ${weight[$target]:-1} / total))
  ((workers[$target] > 0)) || workers[$target]=1
  given=$((given + workers[$target]))
done
for ((i = 0; given < jobs; i = (i + 1) % ${#targets[@]}, ++given)); do
  workers[${targets[i]}]=$((workers[${targets[i]}] + 1))
done

pids=()
for target in "${targets[@]}"; do
  work="$build/fuzz/corpus/$target"
  mkdir -p "$work"
  dict=()
  [[ -f "fuzz/dict/$target.dict" ]] && dict=(-dict="fuzz/dict/$target.dict")
  echo "== ${target}_fuzzer for ${seconds}s on ${workers[$target]} cores" >&2
  LD_LIBRARY_PATH="$build/sim/lib" ASAN_OPTIONS=detect_leaks=1 \
    "$build/fuzz/${target}_fuzzer" "$work" "fuzz/corpus/$target" -fork="${workers[$target]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz/$target-" "${dict[@]}" \
    >"$build/fuzz/$target-long.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[i]}
  log="$build/fuzz/$target-long.log"
  if ! wait "${pids[i]}"; then
    echo "${target}_fuzzer FAILED, see $log" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
# The fork mode's status lines read "#EXECUTIONS: cov: EDGES ft: FEATURES corp: INPUTS ...".
for target in "${targets[@]}"; do
  last=$(grep -E '^#[0-9]+: cov:' "$build/fuzz/$target-long.log" | tail -n 1 || true)
  echo "${target}_fuzzer: ${workers[$target]} cores, ${seconds}s: ${last:-no status line}"
done
exit $status
