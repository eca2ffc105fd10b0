#!/usr/bin/env bash
# Runs Veltrane. On a desktop whose PipeWire answers, it starts the
# application (for now without windows: status lines until Ctrl-C). On a
# machine without an audio server (or with --demo), it shows the route at work
# against a private PipeWire daemon of its own: a test tone from another
# process, the eight-second route probe, then effects on (amplification 200 %)
# for a few seconds with the level on the output measured before, during and
# after. Nothing outside a temporary directory is touched.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${VELTRANE_BIN:-$root/build/release/app/veltrane}
[ -x "$bin" ] || { echo "demo: $bin is not built (run scripts/run.sh)" >&2; exit 1; }

if [ "${1:-}" != "--demo" ] && [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] &&
   timeout 3 pw-cli info 0 >/dev/null 2>&1; then
  exec "$bin" "$@"
fi
[ "${1:-}" = "--demo" ] && shift

work=$(mktemp -d -t veltrane-demo.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
started() { pids+=("$1"); }

runtime=$work/runtime config=$work/config wp=$work/wireplumber
mkdir -p "$runtime" "$config" "$work/state" "$work/home-config"
chmod 700 "$runtime"
cat > "$config/pipewire.conf" <<'CONF'
context.properties = {
    support.dbus = false
    core.daemon = true
    core.name = pipewire-0
    default.clock.rate = 48000
    default.clock.allowed-rates = [ 48000 ]
    mem.warn-mlock = false
    mem.allow-mlock = false
    log.level = 2
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = "veltrane-demo-sink"
            node.description = "Veltrane Demo Output"
            media.class = "Audio/Sink"
            audio.position = [ FL FR ]
            audio.rate = 48000
            priority.session = 1000
            priority.driver = 1000
            adapter.auto-port-config = { mode = dsp monitor = true position = preserve }
        }
    }
]
CONF
cp -r /usr/share/wireplumber "$wp"
sed -i 's/#support.dbus  = true/support.dbus = false/; s/{ name = bluetooth.lua, type = config\/lua }//' "$wp/wireplumber.conf"
sed -i 's/^alsa_monitor.enable()/-- &/; s/^v4l2_monitor.enable()/-- &/; s/^libcamera_monitor.enable()/-- &/' \
  "$wp/main.lua.d/90-enable-all.lua"
sed -i 's/\["enable-flatpak-portal"\] = true/["enable-flatpak-portal"] = false/' "$wp/main.lua.d/50-default-access-config.lua"

export XDG_RUNTIME_DIR=$runtime PIPEWIRE_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$work/home-config
unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
daemon_env=(env PIPEWIRE_CONFIG_DIR="$config" XDG_STATE_HOME="$work/state")
"${daemon_env[@]}" pipewire >"$work/pipewire.log" 2>&1 & started $!
for _ in $(seq 100); do [ -S "$runtime/pipewire-0" ] && break; sleep 0.05; done
WIREPLUMBER_CONFIG_DIR=$wp XDG_STATE_HOME=$work/state wireplumber >"$work/wireplumber.log" 2>&1 & started $!
for _ in $(seq 200); do
  pw-metadata -n default 0 default.audio.sink 2>/dev/null | grep -q veltrane-demo-sink && break
  sleep 0.05
done
pw-metadata -n default 0 default.audio.sink 2>/dev/null | grep -q veltrane-demo-sink ||
  { echo "demo: the private PipeWire did not come up; see $work/*.log" >&2; cat "$work"/*.log >&2; exit 1; }

sox -q -n -r 48000 -c 2 -b 32 -e floating-point "$work/tone.wav" synth 60 sine 440 vol 0.2
pw-cat --playback "$work/tone.wav" >"$work/tone.log" 2>&1 & started $!

level() {  # RMS of two seconds of the output, as heard
  local file=$work/level-$RANDOM.wav
  timeout -s INT 2 pw-record -P '{ stream.capture.sink = true }' --target veltrane-demo-sink \
    --rate 48000 --channels 2 --format f32 "$file" 2>/dev/null || true
  sox "$file" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'
}

echo "== A private PipeWire with a null output \"Veltrane Demo Output\" and a 440 Hz tone (peak 0.2) from pw-cat."
echo "   Level on the output without Veltrane: RMS $(level)"
echo
echo "== veltrane --route-probe (eight seconds, what you hear is not changed)"
status=0
"$bin" --route-probe || status=$?
echo "   exit status $status"
echo
printf '%s' '{"id":"5C0B8E3A-1D2F-4A6B-9C7D-8E9F0A1B2C3D","name":"Demo","eq":[0,0,0,0,0,0,0,0,0,0],"amplification":200,"room":0,"motion":false,"surround":false}' \
  > "$work/demo-profile.json"
echo "== veltrane --headless --profile demo-profile.json (amplification 200 %, every other effect off)"
"$bin" --headless --profile "$work/demo-profile.json" >"$work/headless.log" & app=$!
started $app
tail -n +1 -f --pid="$app" "$work/headless.log" | sed -u 's/^/   /' & started $!
for _ in $(seq 150); do
  grep -q '^status: Passthrough' "$work/headless.log" && break
  sleep 0.1
done
sleep 0.5
echo "   Level on the output with effects: RMS $(level) (the tone, processed; the original is muted)"
kill -TERM "$app"
code=0
wait "$app" || code=$?
sleep 0.3
echo "   veltrane exited $code after SIGTERM"
echo "   Level on the output after the stop: RMS $(level) (the original tone again)"
