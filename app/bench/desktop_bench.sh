#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# desktop_bench.sh [BUILD] [RUNS] [VELTRANE]: what the tray application costs,
# with the renderer it chooses itself and with Qt Quick's OpenGL one (Mesa's
# llvmpipe under Xvfb), each against a private PipeWire daemon. VELTRANE is
# another build's executable to compare (BUILD's own by default). Then the
# same figures of veltrane-desktop-floor, the least a Qt tray application
# with Qt Quick windows costs, to tell Qt's share from ours. A
# benchmark, not a test: figures vary with the machine's load; compare them
# side by side.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
veltrane=${3:-$build/app/veltrane}
sandbox=$build/testing/sandbox/pipewire-sandbox
tool=$build/app/veltrane-desktop-bench
for program in "$sandbox" "$tool" "$veltrane" "$build/app/veltrane-desktop-floor" \
    "$build/app/veltrane-desktop-floor-widgets"; do
  [ -x "$program" ] || { echo "desktop_bench: $program is not built" >&2; exit 1; }
done
# OpenGL as Qt 6 names it (QT_QUICK_BACKEND=opengl names no backend there; Qt takes its default).
for backend in "" opengl; do
  echo "== QSG_RHI_BACKEND=${backend:-(not set)}"
  "$sandbox" --no-tone -- "$tool" --runs "$runs" ${backend:+--env QSG_RHI_BACKEND="$backend"} "$veltrane" |
    grep -v '^sandbox:'
done
# What Qt alone costs: a tray icon with widgets only (Qt Quick not linked,
# then linked but unused) and with a few Fusion controls in each window, with
# either renderer. The floor has no pages, so one studio figure stands for all.
floor() {
  echo "== $1"
  "$sandbox" --no-tone -- "$tool" --runs "$runs" "${@:2}" | grep -v '^sandbox:' |
    grep -v 'studio on \(Playlist\|Radio\|Settings\|Help\)\|exit status'
}
floor "veltrane-desktop-floor-widgets" "$build/app/veltrane-desktop-floor-widgets"
floor "veltrane-desktop-floor, widgets only" --env FLOOR_WIDGETS_ONLY=1 "$build/app/veltrane-desktop-floor"
floor "veltrane-desktop-floor" "$build/app/veltrane-desktop-floor"
floor "veltrane-desktop-floor, QSG_RHI_BACKEND=opengl" --env QSG_RHI_BACKEND=opengl "$build/app/veltrane-desktop-floor"
echo "== veltrane --headless, for comparison (resident MB after 3 s)"
"$sandbox" --no-tone -- bash -c '"$0" --headless >/dev/null & pid=$!; sleep 3;
  awk "/VmRSS/ {printf \"  %.1f MB\\n\", \$2 / 1024}" /proc/$pid/status; kill $pid; wait $pid' "$veltrane" |
  grep -v '^sandbox:'
