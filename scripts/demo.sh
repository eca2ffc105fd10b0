#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs Veltrane. On a desktop whose PipeWire answers, it starts the tray
# application. On a machine without an audio server (or with --demo), it shows
# the route at work against a private PipeWire daemon (pipewire-sandbox): a
# tone from another process, the eight-second route probe, then effects on
# (amplification 200 %) for ten seconds, with the level at the output printed
# every second before, during and after; then it renders the panel and the
# studio window's pages to PNG (build/shots, or $VELTRANE_SHOTS). Settings go
# to a temporary directory.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_BUILD:-$root/build/release}
bin=$build/app/veltrane
sandbox=$build/testing/sandbox/pipewire-sandbox
[ -x "$bin" ] || { echo "demo: $bin is not built (run scripts/run.sh)" >&2; exit 1; }

if [ "${1:-}" != "--demo" ] && [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] &&
   timeout 3 pw-cli info 0 >/dev/null 2>&1; then
  exec "$bin" "$@"
fi
[ "${1:-}" = "--demo" ] && shift

work=$(mktemp -d -t veltrane-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_CONFIG_HOME"
echo "No audio server of your own answers: showing Veltrane against a private PipeWire."
echo
echo "== veltrane --route-probe (eight seconds; what plays is not changed)"
"$sandbox" -- "$bin" --route-probe || echo "   exit status $?"
echo
printf '%s' '{"id":"5C0B8E3A-1D2F-4A6B-9C7D-8E9F0A1B2C3D","name":"Demo","eq":[0,0,0,0,0,0,0,0,0,0],"amplification":200,"room":0,"motion":false,"surround":false}' \
  > "$work/demo-profile.json"
echo "== veltrane --headless --profile demo-profile.json (amplification 200 %), stopped after ten seconds"
echo "   The output level doubles once effects are active and falls back after the stop."
"$sandbox" --stop-after 10 -- "$bin" --headless --profile "$work/demo-profile.json"
echo
shots=${VELTRANE_SHOTS:-$build/../shots}
echo "== veltrane-shots: the panel and the studio window's pages as pictures"
if [ ! -x "$build/app/veltrane-shots" ]; then
  echo "   veltrane-shots is built with the tests (bash scripts/test.sh)"
elif "$build/app/veltrane-shots" "$shots" >/dev/null 2>&1; then
  echo "   written to $(cd "$shots" && pwd)"
else
  echo "   veltrane-shots failed (exit status $?)"
fi
