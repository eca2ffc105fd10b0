#!/usr/bin/env bash
# Sets up, builds and runs every test: the release tree, then the address and
# undefined-behaviour sanitizer tree, a short run of each fuzz target, then the
# concurrency tests under thread sanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=${VELTRANE_JOBS:-$(nproc)}
status=0

phase() { echo "== $* (at ${SECONDS}s)"; }

run() {  # run NAME DIR [ctest options...]
  local name=$1 dir=$2; shift 2
  phase "$name tests"
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 300 "$@" || status=1
}

phase "release build"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
run release build/release

phase "address+undefined sanitizer build"
# Line tables only: enough for the sanitizers' reports, and much quicker to build.
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DVELTRANE_SANITIZE=address
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run "address+undefined sanitizer" build/asan -LE benchmark

phase "fuzz build"
bash scripts/fuzz.sh --build-only
# Each target runs a few seconds over its seeds and what earlier runs found.
run fuzz build/fuzz -L fuzz

phase "thread sanitizer build"
bash scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVELTRANE_SANITIZE=thread -DVELTRANE_WITH_QT=OFF -- concurrency_tests
TSAN_OPTIONS=halt_on_error=1 run "thread sanitizer" build/tsan -L concurrency

phase "done, status $status"
exit $status
