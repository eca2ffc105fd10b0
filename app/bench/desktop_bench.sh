#!/usr/bin/env bash
# desktop_bench.sh [BUILD] [RUNS] [VELTRANE]: what the tray application costs,
# with the renderer it chooses itself and with Qt Quick's OpenGL one (Mesa's
# llvmpipe under Xvfb), each against a private PipeWire daemon. VELTRANE is
# another build's executable to compare (BUILD's own by default). A
# benchmark, not a test: figures vary with the machine's load; compare them
# side by side.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
veltrane=${3:-$build/app/veltrane}
sandbox=$build/testing/sandbox/pipewire-sandbox
tool=$build/app/veltrane-desktop-bench
for program in "$sandbox" "$tool" "$veltrane"; do
  [ -x "$program" ] || { echo "desktop_bench: $program is not built" >&2; exit 1; }
done
for backend in "" opengl; do
  echo "== QT_QUICK_BACKEND=${backend:-(not set)}"
  "$sandbox" --no-tone -- "$tool" --runs "$runs" ${backend:+--env QT_QUICK_BACKEND="$backend"} "$veltrane" |
    grep -v '^sandbox:'
done
echo "== veltrane --headless, for comparison (resident MB after 3 s)"
"$sandbox" --no-tone -- bash -c '"$0" --headless >/dev/null & pid=$!; sleep 3;
  awk "/VmRSS/ {printf \"  %.1f MB\\n\", \$2 / 1024}" /proc/$pid/status; kill $pid; wait $pid' "$veltrane" |
  grep -v '^sandbox:'
