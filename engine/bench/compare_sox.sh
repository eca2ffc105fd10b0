#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# compare_sox.sh [BUILD_DIR] [RUNS]
# CPU time (user + system) of veltrane-render with every effect on against sox
# applying ten equalizer bands at the engine's band centres (width 1.414q) to
# the same 60-second 48 kHz stereo file, side by side, RUNS times each
# (default 5). BUILD_DIR is an optimised build tree (default build/release).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
tool=$build/engine/veltrane-render
[[ -x $tool ]] || { echo "compare_sox.sh: $tool not found; build veltrane-render first" >&2; exit 2; }
command -v sox >/dev/null || { echo "compare_sox.sh: sox is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/in.wav" synth 60 pinknoise synth 60 sine amod 0.3 gain -8

gains=(4.5 3 -2 1.5 -3.5 2.5 -1 3.5 5 -4)
centres=(31.25 62.5 125 250 500 1000 2000 4000 8000 16000)
sox_effects=()
for i in "${!centres[@]}"; do sox_effects+=(equalizer "${centres[$i]}" 1.414q "${gains[$i]}"); done
eq=$(IFS=,; echo "${gains[*]}")

# CPU seconds of one command, from the shell's own accounting of its child.
cpu() {
  local TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f\n", $1 + $2 }'
}

echo "run  veltrane-render  sox   (CPU seconds for 60 s of 48 kHz stereo)"
ours_total=0
sox_total=0
for run in $(seq "$runs"); do
  ours=$(cpu "$tool" --amplification 300 --eq "$eq" --room 3 --surround --motion "$work/in.wav" "$work/ours.wav")
  theirs=$(cpu sox "$work/in.wav" "$work/sox.wav" "${sox_effects[@]}")
  printf '%3d  %15s  %5s\n' "$run" "$ours" "$theirs"
  ours_total=$(awk -v a="$ours_total" -v b="$ours" 'BEGIN { print a + b }')
  sox_total=$(awk -v a="$sox_total" -v b="$theirs" 'BEGIN { print a + b }')
done
awk -v o="$ours_total" -v s="$sox_total" -v n="$runs" 'BEGIN {
  printf "mean %15.3f  %5.3f\n", o / n, s / n
  printf "veltrane-render takes %.2f times less CPU time than sox\n", s / o
}'
