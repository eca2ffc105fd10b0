#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# route_cost.sh [BUILD_DIR] [SECONDS]
# What Veltrane costs while it processes, on a private PipeWire daemon with
# WirePlumber at a forced quantum of 1024 with every effect on, side by side
# with the pw-cat process playing the tone it processes: CPU and wake-ups of
# `veltrane --headless` outside and on the realtime thread, the realtime
# thread's time per frame split into the process cycle and the rest (the
# route in the benchmark's own process), the engine alone at the same block,
# and the same with nothing playing (the device must suspend). BUILD_DIR is
# an optimised build tree (default build/release).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/release}
seconds=${2:-10}
bench=$build/route/route_cost
app=$build/app/veltrane
for program in "$bench" "$app"; do
  [[ -x $program ]] || { echo "route_cost.sh: $program not found; build route_cost and veltrane first" >&2; exit 2; }
done
"$bench" --seconds "$seconds" --veltrane "$app"
echo
"$bench" --seconds "$seconds"
echo
"$bench" --seconds "$seconds" --idle --veltrane "$app"
