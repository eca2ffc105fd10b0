#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# package.sh [--check]: builds the Debian package the Debian way (debian/,
# dpkg-buildpackage -b -us -uc) from a copy of this tree in build/package/,
# leaving veltrane_VERSION_ARCH.deb and its -dbgsym package there. Tests off
# (DEB_BUILD_OPTIONS=nocheck) unless --check runs the release tree's tests in
# the build. Then lintian must report no error, and hardening-check must pass
# on the packaged programs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
check=false
[ "${1:-}" = "--check" ] && check=true
version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
project=$(sed -n 's/^project(Veltrane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$version" != "$project" ]; then
  echo "package: debian/changelog says $version, CMakeLists.txt $project: add a changelog entry" >&2
  exit 1
fi
out=$root/build/package
src=$out/veltrane-$version
rm -rf "$src" "$out"/veltrane_* "$out"/veltrane-dbgsym_*
mkdir -p "$src"
# What the work tree holds, without build output; the same path every time,
# so that the compiler cache serves the next build.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude=./build --exclude='./build-*' -cf - . | tar -xf - -C "$src"
fi

# debhelper gives the build a HOME of its own: the cache is named outright.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  base=$(ccache -k base_dir)
  [ -n "$base" ] && export CCACHE_BASEDIR=$base
  export CCACHE_DEPEND=1
fi
jobs=${VELTRANE_JOBS:-$(nproc)}
options="parallel=$jobs"
profiles=()
if ! $check; then options="nocheck $options"; profiles=(-Pnocheck); fi
echo "== dpkg-buildpackage -b -us -uc (DEB_BUILD_OPTIONS=\"$options\")"
start=$SECONDS
(cd "$src" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -b -us -uc "${profiles[@]}") >"$out/build.log" 2>&1 || {
  tail -n 60 "$out/build.log"; echo "package: dpkg-buildpackage failed (build/package/build.log)" >&2; exit 1; }
echo "   built in $((SECONDS - start)) s: $(cd "$out" && ls veltrane*_"$version"_*.deb | tr '\n' ' ')"

status=0
echo "== lintian"
lintian --fail-on error --info --display-level '>=warning' "$out"/veltrane_"$version"_*.changes || status=1

echo "== hardening-check of the packaged programs"
unpacked=$(mktemp -d); trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$out"/veltrane_"$version"_*.deb "$unpacked"
bash "$root/dist/tests/hardening_test.sh" "$unpacked/usr/bin/veltrane" "$unpacked/usr/bin/veltrane-render" || status=1
for program in veltrane veltrane-render; do
  if file "$unpacked/usr/bin/$program" | grep -q 'not stripped'; then echo "$program is not stripped"; status=1; fi
done
exit $status
