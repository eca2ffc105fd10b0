#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# package-test.sh [--no-build] [BUILD]: the package on a clean Debian 12.
# 1. Builds the package (scripts/package.sh) unless --no-build.
# 2. Makes a clean bookworm root with mmdebstrap from this machine's package
#    sources and installs veltrane into it from a local copy:// repository,
#    so that every dependency comes from the package's own Depends (and
#    Recommends, as apt installs them). Inside it runs veltrane --version,
#    veltrane-render --help, veltrane --route-probe against a private PipeWire
#    daemon, and the tray application under Xvfb until its item registered
#    and its panel opened; then apt-get remove must leave the file list as it
#    was, less the package's own files.
# 3. Makes a second clean root with only what building and running need
#    (scripts/packages.txt), builds the tree there with the tests off and runs
#    the result's veltrane --version.
# BUILD (build/release) gives the test tools copied into the first root:
# pipewire-sandbox and veltrane-desktop-bench. Exits 77 (and says so) where
# mmdebstrap or the package sources cannot be reached.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build_package=true
if [ "${1:-}" = "--no-build" ]; then build_package=false; shift; fi
build=$(cd "${1:-build/release}" && pwd)
out=$root/build/package
start=$SECONDS
phase() { echo "== $* (at $((SECONDS - start)) s)"; }
skip() { echo "package test skipped: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "it needs root (mmdebstrap's root mode, chroot)"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed"
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
for tool in "$build/testing/sandbox/pipewire-sandbox" "$build/app/veltrane-desktop-bench"; do
  [ -x "$tool" ] || { echo "package test: $tool is not built (bash scripts/build.sh $build)" >&2; exit 1; }
done
# The package sources answer? A fresh index of the first suite is enough.
lists=$(mktemp -d)
if ! timeout 60 apt-get -q -o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts=- \
    -o Dir::State::Lists="$lists" -o Debug::NoLocking=1 --error-on=any update >/dev/null 2>&1; then
  rm -rf "$lists"
  skip "the package sources in $sources cannot be reached"
fi
rm -rf "$lists"

if $build_package; then
  phase "package"
  bash scripts/package.sh
fi
version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
deb=$(ls "$out"/veltrane_"$version"_*.deb)
work=$(mktemp -d -t veltrane-package-test.XXXXXX)
cleanup() {
  set +e
  # A host folder is lent read-only to the build root; never leave it mounted.
  findmnt -rn -o TARGET | grep -F "veltrane-host-ccache" | while read -r target; do umount "$target"; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
mkdir -p "$work/repo" "$work/tools"
cp "$deb" "$work/repo/"
(cd "$work/repo" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
cp "$build/testing/sandbox/pipewire-sandbox" "$build/app/veltrane-desktop-bench" "$work/tools/"

# What runs inside the first root, as root there.
cat >"$work/inside.sh" <<'EOF'
set -euo pipefail
tools=/usr/local/lib/veltrane-package-test
export HOME=/tmp/veltrane-home XDG_CONFIG_HOME=/tmp/veltrane-home/config XDG_CACHE_HOME=/tmp/veltrane-home/cache
mkdir -p "$XDG_CONFIG_HOME"
step() { echo "-- $*"; }
# Where the package's files live, without what changes on its own.
snapshot() {
  find /usr /etc /opt /var/lib -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path "$tools" \
    -o -path /var/lib/ucf -o -path /etc/ld.so.cache \) -prune -o -print | sort
}
step "veltrane --version"
veltrane --version
step "veltrane-render --help"
veltrane-render --help | head -n 2
step "veltrane --route-probe against a private PipeWire daemon with a tone playing"
"$tools/pipewire-sandbox" -- veltrane --route-probe >/tmp/probe.log 2>&1 || { cat /tmp/probe.log; exit 1; }
grep -v '^sandbox:' /tmp/probe.log | head -n 12
step "the tray application under Xvfb: its item registers, its panel opens"
# The test's own desktop: an X server and a session bus (not the package's).
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb dbus-daemon \
  dbus-session-bus-common libxcb-xtest0 >/tmp/tools.log 2>&1 || { cat /tmp/tools.log; exit 1; }
dpkg-query -W -f='${Conffiles}\n' veltrane | grep -q . && { echo "the package has conffiles"; exit 1; }
dpkg -L veltrane | sort >/tmp/ours
snapshot >/tmp/installed
"$tools/pipewire-sandbox" --no-tone -- "$tools/veltrane-desktop-bench" --runs 1 --idle 1 /usr/bin/veltrane \
  >/tmp/tray.log 2>&1 || { cat /tmp/tray.log; exit 1; }
grep -E 'tray registration|panel.s first frame, first' /tmp/tray.log
step "apt-get remove veltrane"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q veltrane >/tmp/remove.log 2>&1 || { cat /tmp/remove.log; exit 1; }
snapshot >/tmp/removed
left=$(comm -12 /tmp/ours /tmp/removed | while read -r path; do [ -d "$path" ] || echo "$path"; done)
# Indexes that other packages' triggers make again for what is installed.
indexes='/icon-theme\.cache$|/mimeinfo\.cache$|/gschemas\.compiled$'
added=$(comm -13 /tmp/installed /tmp/removed | grep -vE "$indexes" || true)
gone_not_ours=$(comm -23 /tmp/installed /tmp/removed | comm -23 - /tmp/ours | grep -vE "$indexes" || true)
echo "files before removal: $(wc -l </tmp/installed), after: $(wc -l </tmp/removed), the package's: $(wc -l </tmp/ours)"
status=0
[ -z "$left" ] || { echo "left behind:"; echo "$left"; status=1; }
[ -z "$added" ] || { echo "added by the removal:"; echo "$added"; status=1; }
[ -z "$gone_not_ours" ] || { echo "removed, though not the package's:"; echo "$gone_not_ours"; status=1; }
[ $status = 0 ] && echo "nothing of the package is left, nothing else changed"
exit $status
EOF

mmdebstrap_log() {  # NAME: says why a root could not be made
  if grep -qE 'Failed to fetch|Temporary failure resolving|Could not resolve|Unable to connect' "$work/$1.log"; then
    tail -n 5 "$work/$1.log"; skip "mmdebstrap cannot reach the package sources"
  fi
  tail -n 40 "$work/$1.log"; echo "package test: the $1 root failed" >&2; exit 1
}

phase "clean root with the package"
mmdebstrap --variant=apt --include=veltrane --aptopt='APT::Install-Recommends "true"' \
  --customize-hook="copy-in $work/inside.sh /tmp" \
  --customize-hook="mkdir -p \"\$1/usr/local/lib/veltrane-package-test\"" \
  --customize-hook="copy-in $work/tools/pipewire-sandbox $work/tools/veltrane-desktop-bench /usr/local/lib/veltrane-package-test" \
  --customize-hook='chroot "$1" bash /tmp/inside.sh' \
  bookworm /dev/null "$sources" "deb [trusted=yes] copy://$work/repo ./" >"$work/installed.log" 2>&1 ||
  mmdebstrap_log installed
sed -n '/^-- /,$p' "$work/installed.log" | grep -v '^I: '

# The second root: building and running packages only, the source, and the
# host's compiler cache lent read-only (a hit needs the same compiler and
# headers, which a root from the same sources has; a missing header misses).
phase "clean root with what building and running need: build with tests off"
packages=$(grep -v '^\s*#' scripts/packages.txt | sed '/^\s*$/d' | paste -sd, -)
mkdir -p "$work/src/work/veltrane"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$work/src/work/veltrane"
else
  tar --exclude=./build --exclude='./build-*' -cf - . | tar -xf - -C "$work/src/work/veltrane"
fi
cache=$(ccache -k cache_dir 2>/dev/null || true)
cat >"$work/build.sh" <<'EOF'
set -euo pipefail
cd /work/veltrane
export CCACHE_DIR=/var/cache/veltrane-host-ccache CCACHE_READONLY=1 CCACHE_BASEDIR=/work CCACHE_DEPEND=1
[ -d "$CCACHE_DIR/0" ] || unset CCACHE_DIR CCACHE_READONLY
start=$SECONDS
cmake -S . -B build/notests -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_TESTS=OFF >/tmp/configure.log 2>&1 ||
  { cat /tmp/configure.log; exit 1; }
cmake --build build/notests --parallel "$(nproc)" >/tmp/build.log 2>&1 || { tail -n 40 /tmp/build.log; exit 1; }
echo "-- configured and built with tests off in $((SECONDS - start)) s ($(grep -c 'Building' /tmp/build.log) compiled)"
echo "-- build/notests/app/veltrane --version"
build/notests/app/veltrane --version
EOF
lend="mkdir -p \"\$1/var/cache/veltrane-host-ccache\""
[ -n "$cache" ] && [ -d "$cache" ] && lend="$lend && mount --bind -o ro \"$cache\" \"\$1/var/cache/veltrane-host-ccache\""
mmdebstrap --variant=apt --include="$packages" \
  --customize-hook="copy-in $work/src/work /" \
  --customize-hook="copy-in $work/build.sh /tmp" \
  --customize-hook="$lend; chroot \"\$1\" bash /tmp/build.sh; rc=\$?; umount \"\$1/var/cache/veltrane-host-ccache\" 2>/dev/null; exit \$rc" \
  bookworm /dev/null "$sources" >"$work/built.log" 2>&1 || mmdebstrap_log built
grep '^-- \|^Veltrane ' "$work/built.log"
phase "done"
