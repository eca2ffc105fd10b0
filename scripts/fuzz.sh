#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# fuzz.sh [--seconds S] [--jobs N] [TARGET...]: builds the fuzz tree
# (build/fuzz: clang with libFuzzer and the address and undefined-behaviour
# sanitizers) and runs each fuzz target, or the ones named, for S seconds
# (default 60), N at a time. Targets: the names under fuzz/corpus/.
# fuzz.sh --build-only: only builds the tree (the test command runs it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
case ${1:-} in
  -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  --build-only) ;;
  *) bash scripts/setup.sh ;;
esac
CC=clang-14 CXX=clang++-14 bash scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DVELTRANE_SANITIZE=address -DVELTRANE_FUZZ=ON -- fuzz_targets
if [ "${1:-}" = "--build-only" ]; then exit 0; fi
exec bash fuzz/run.sh --build build/fuzz "$@"
