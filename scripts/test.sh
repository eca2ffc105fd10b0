#!/usr/bin/env bash
# Sets up, builds and runs every test: the release tree, then the address and
# undefined-behaviour sanitizer tree, a short run of each fuzz target, the
# engine's tests for aarch64 under qemu-user, then the concurrency tests under
# thread sanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=${VELTRANE_JOBS:-$(nproc)}
status=0

phase() { echo "== $* (at ${SECONDS}s)"; }

run() {  # [PARALLEL=N] run NAME DIR [ctest options...]
  local name=$1 dir=$2; shift 2
  phase "$name tests"
  ctest --test-dir "$dir" --output-on-failure --parallel "${PARALLEL:-$jobs}" --timeout 300 "$@" || status=1
}
# Most of the time of the release and sanitizer tests is spent waiting for
# daemons, servers and sound, so twice as many run as there are jobs.
waiting=$((2 * jobs))

phase "release build"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
# The two-minute soak needs little of the processor: it runs beside the
# release tests and the sanitizer build, which yields to it.
build/release/testing/soak/veltrane-soak --minutes 2 >build/release/soak.log 2>&1 &
soak=$!
PARALLEL=$waiting run release build/release -LE soak

phase "address+undefined sanitizer build"
# Line tables only: enough for the sanitizers' reports, and much quicker to build.
# Only the test programs and what they run: the tools and benchmarks were
# built and run in the release tree.
nice -n 10 bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DVELTRANE_SANITIZE=address -- test_programs
# The two-minute soak runs in the release tree only. The leak checker runs
# too; testing/lsan.supp names what it may pass over.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$root/testing/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  PARALLEL=$waiting run "address+undefined sanitizer" build/asan -LE 'benchmark|soak'

phase "fuzz build"
bash scripts/fuzz.sh --build-only
# Each target runs a few seconds over its seeds and what earlier runs found.
run fuzz build/fuzz -L fuzz

phase "aarch64 engine build"
# The engine and its tests for aarch64, run under qemu-user against the bits
# recorded on x86-64: once with its vector unit, once built for a processor
# without one.
cross=(-DCMAKE_TOOLCHAIN_FILE="$root/engine/cross/aarch64-linux-gnu.cmake" -DCMAKE_BUILD_TYPE=Release -DVELTRANE_ENGINE_ONLY=ON)
bash scripts/build.sh build/aarch64 "${cross[@]}"
# Only the engine is built without vectors; the rest is the same as above and
# comes from the compiler cache.
bash scripts/build.sh build/aarch64-portable "${cross[@]}" -DVELTRANE_ENGINE_FLAGS=-march=armv8-a+nosimd -- engine_test
run "aarch64 engine (qemu)" build/aarch64
run "aarch64 engine without vectors (qemu)" build/aarch64-portable -R '^engine_test[.]'

phase "thread sanitizer build"
bash scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVELTRANE_SANITIZE=thread -DVELTRANE_WITH_QT=OFF -- concurrency_tests
TSAN_OPTIONS=halt_on_error=1 run "thread sanitizer" build/tsan -L concurrency

phase "soak"
if wait "$soak"; then grep -v '^  ' build/release/soak.log; else cat build/release/soak.log; status=1; fi

phase "done, status $status"
exit $status
