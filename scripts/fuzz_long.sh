#!/usr/bin/env bash
# Runs every fuzz target for about SECONDS on at most JOBS cores, each with its dictionary when
# fuzz/dict has one, then prints each target's executions and coverage from its last status
# line. New inputs are kept under the build folder.
#
# With a core for every target, all run at once for SECONDS, the cores split between them by
# weight (libFuzzer's fork mode, one worker per core, lookup with the largest share). With
# fewer cores than targets, the targets run in turns, JOBS at a time on one core each, the
# SECONDS x JOBS core-seconds split by the same weights, so the run still takes about SECONDS.
# A target on one core runs as one plain libFuzzer process.
# Usage: scripts/fuzz_long.sh BUILD_DIR SECONDS JOBS
set -euo pipefail
build=$1
seconds=$2
jobs=$3
[[ $seconds =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ ]] ||
  { echo "fuzz_long.sh: SECONDS ($seconds) and JOBS ($jobs) must be positive whole numbers" >&2; exit 2; }
# Every built target; weights of the cores: lookup's inputs are cheapest and it must run the
# most, the library's catalog and entry points next, every other target one share.
targets=()
for program in "$build"/fuzz/*_fuzzer; do targets+=("$(basename "$program" _fuzzer)"); done
declare -A weight=([lookup]=3 [catalog]=2 [entry_points]=2)
declare -A workers=() time=()
total=0
for target in "${targets[@]}"; do total=$((total + ${weight[$target]:-1})); done
if ((jobs >= ${#targets[@]})); then
  given=0
  for target in "${targets[@]}"; do
    workers[$target]=$((jobs * ${weight[$target]:-1} / total))
    ((workers[$target] > 0)) || workers[$target]=1
    time[$target]=$seconds
    given=$((given + workers[$target]))
  done
  for ((i = 0; given < jobs; i = (i + 1) % ${#targets[@]}, ++given)); do
    workers[${targets[i]}]=$((workers[${targets[i]}] + 1))
  done
else
  for target in "${targets[@]}"; do
    workers[$target]=1
    time[$target]=$((seconds * jobs * ${weight[$target]:-1} / total))
    ((time[$target] > 0)) || time[$target]=1
  done
fi

# Longest first, so that the turns end together.
mapfile -t order < <(for target in "${targets[@]}"; do echo "${time[$target]} $target"; done |
  sort -k1,1nr -k2 | cut -d' ' -f2)

status=0
busy=0
declare -A running=()
# Waits for one target to finish and frees its cores.
finish_one() {
  local pid rc
  while :; do
    rc=0
    pid=
    wait -n -p pid || rc=$?
    [[ -n $pid ]] || { echo "fuzz_long.sh: no fuzzer left to wait for" >&2; exit 1; }
    [[ -n ${running[$pid]:-} ]] && break
  done
  local target=${running[$pid]}
  unset "running[$pid]"
  busy=$((busy - workers[$target]))
  if ((rc != 0)); then
    echo "${target}_fuzzer FAILED, see $build/fuzz/$target-long.log" >&2
    tail -n 40 "$build/fuzz/$target-long.log" >&2
    status=1
  fi
}
for target in "${order[@]}"; do
  while ((busy > 0 && busy + workers[$target] > jobs)); do finish_one; done
  work="$build/fuzz/corpus/$target"
  mkdir -p "$work"
  dict=() fork=()
  [[ -f "fuzz/dict/$target.dict" ]] && dict=(-dict="fuzz/dict/$target.dict")
  ((workers[$target] == 1)) || fork=(-fork="${workers[$target]}")
  echo "== ${target}_fuzzer for ${time[$target]}s on ${workers[$target]} cores" >&2
  LD_LIBRARY_PATH="$build/sim/lib" ASAN_OPTIONS=detect_leaks=1 \
    "$build/fuzz/${target}_fuzzer" "$work" "fuzz/corpus/$target" "${fork[@]}" \
    -max_total_time="${time[$target]}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz/$target-" "${dict[@]}" \
    >"$build/fuzz/$target-long.log" 2>&1 &
  running[$!]=$target
  busy=$((busy + workers[$target]))
done
while ((${#running[@]} > 0)); do finish_one; done

# Status lines read "#EXECUTIONS: cov: EDGES ..." in fork mode, "#EXECUTIONS\tpulse  cov: EDGES
# ..." (or NEW, REDUCE, DONE) in a plain run.
for target in "${targets[@]}"; do
  last=$(grep -E '^#[0-9]+(:|[[:space:]]).*cov:' "$build/fuzz/$target-long.log" | tail -n 1 || true)
  echo "${target}_fuzzer: ${workers[$target]} cores, ${time[$target]}s: ${last:-no status line}"
done
exit $status
