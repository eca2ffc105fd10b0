#!/usr/bin/env bash
# desktop_bench.sh [BUILD] [RUNS]: what the tray application costs, with
# Qt Quick's software renderer and with its OpenGL one (Mesa's llvmpipe under
# Xvfb), each against a private PipeWire daemon. A benchmark, not a test:
# figures vary with the machine's load; compare them side by side.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
sandbox=$build/testing/sandbox/pipewire-sandbox
tool=$build/app/veltrane-desktop-bench
for program in "$sandbox" "$tool" "$build/app/veltrane"; do
  [ -x "$program" ] || { echo "desktop_bench: $program is not built" >&2; exit 1; }
done
for backend in software opengl; do
  echo "== QT_QUICK_BACKEND=$backend"
  "$sandbox" --no-tone -- "$tool" --runs "$runs" --env QT_QUICK_BACKEND="$backend" "$build/app/veltrane" |
    grep -v '^sandbox:'
done
echo "== veltrane --headless, for comparison (resident MB after 3 s)"
"$sandbox" --no-tone -- bash -c '"$0" --headless >/dev/null & pid=$!; sleep 3;
  awk "/VmRSS/ {printf \"  %.1f MB\\n\", \$2 / 1024}" /proc/$pid/status; kill $pid; wait $pid' "$build/app/veltrane" |
  grep -v '^sandbox:'
