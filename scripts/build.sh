#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# build.sh DIR [cmake options...] [-- TARGET...]: configures and builds one tree
# (every target, or the ones named after --).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$1; shift
options=() targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
  options+=("$1"); shift
done
# On a miss ccache runs the preprocessor before the compiler; in depend mode it
# takes the headers from the compiler's own dependency list instead, which
# takes a tenth or so off a build from an empty cache.
[ -n "${CCACHE_NODEPEND:-}" ] || export CCACHE_DEPEND=1
cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" --parallel "${VELTRANE_JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build "$dir" --parallel "${VELTRANE_JOBS:-$(nproc)}"
fi
