#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# run.sh [--seconds S] [--build DIR] [--work DIR] [--jobs N] [TARGET...]
# Runs each fuzz target (all when none is named) for S seconds over a working
# corpus that starts from the seeds in fuzz/corpus/TARGET, N targets at a
# time, and prints executions, coverage and crashes for each. A crash input is
# left in WORK/TARGET/ and the script exits 1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
seconds=60 build="$here/../build/fuzz" work="" jobs=1 targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ -n "$work" ] || work="$build/fuzz/work"
if [ ${#targets[@]} -eq 0 ]; then
  for d in "$here"/corpus/*/; do targets+=("$(basename "$d")"); done
fi
for t in "${targets[@]}"; do
  if [ ! -d "$here/corpus/$t" ]; then
    echo "run.sh: no fuzz target named $t; the targets are: $(cd "$here/corpus" && echo *)" >&2
    exit 2
  fi
done

one() {  # one TARGET: runs it and prints its line
  local name=$1 bin="$build/fuzz/${1}_fuzz" dir="$work/$1"
  if [ ! -x "$bin" ]; then echo "$name: no program at $bin (build the fuzz tree first)"; return 1; fi
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*
  local log="$dir/log.txt" status=0
  # Leaks are not looked for: Qt keeps caches for the life of the process.
  # Qt's settings reader believes the lengths inside a stored value and asks
  # for what they say (up to 16 GiB); it copes when that fails. Allocations
  # over 4.5 GiB fail here, as on a machine with less memory, and the real
  # use of memory is bounded by the RSS limit instead.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=4608 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=65536 \
      -dict="$here/records.dict" -artifact_prefix="$dir/" "$dir/corpus" "$here/corpus/$name" \
      >"$log" 2>&1 || status=$?
  local runs cov ft crashes
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n1 | cut -d' ' -f2)
  crashes=$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  echo "$name: ${runs:-0} executions in ${seconds} s, coverage ${cov:-?} edges (${ft:-?} features), corpus $(ls "$dir/corpus" | wc -l) files, crashes $crashes"
  if [ $status -ne 0 ] || [ "$crashes" -ne 0 ]; then
    echo "$name: failed (exit $status); the log is $log" >&2
    grep -m5 -E 'ERROR|fuzz check failed|runtime error|SUMMARY' "$log" >&2 || true
    return 1
  fi
}

export -f one
export build work seconds here
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'one "$@"' _ {} || exit 1
