#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test: the release tree, then the address and
# undefined-behaviour sanitizer tree, the concurrency tests under thread
# sanitizer, the engine's tests for aarch64 under qemu-user, then a short run
# of each fuzz target; beside them the Debian package is built and tried on
# clean roots where the package sources can be reached.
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

# The other trees build in the background at idle priority from the start:
# they take only the processor time the release build and the tests leave,
# and each tree's tests wait for it (build/NAME.log, shown then).
mkdir -p build/logs
rm -f build/logs/*.status
build_tree() {  # build_tree NAME COMMAND...: output in build/logs/NAME.log, then its status
  local name=$1; shift
  if "$@" >"build/logs/$name.log" 2>&1; then echo 0; else echo 1; fi >"build/logs/$name.status"
}
cross=(-DCMAKE_TOOLCHAIN_FILE="$root/engine/cross/aarch64-linux-gnu.cmake" -DCMAKE_BUILD_TYPE=Release -DVELTRANE_ENGINE_ONLY=ON)
(
  chrt --idle --pid 0 "$BASHPID" 2>/dev/null || renice -n 19 -p "$BASHPID" >/dev/null
  # Line tables only: enough for the sanitizers' reports, and much quicker to
  # build. Only the test programs and what they run: the tools and benchmarks
  # were built and run in the release tree. Clang, like the fuzz tree: it
  # builds this tree in about two thirds of GCC's time, and warns of what GCC
  # does not.
  build_tree asan bash scripts/build.sh build/asan -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DVELTRANE_SANITIZE=address -- test_programs
  # The fuzz tree builds beside the next ones, so that no tree leaves a core
  # idle while its last, largest sources compile. Its targets run last: each
  # runs for a fixed time, and two keep both cores busy to the end.
  build_tree fuzz bash scripts/fuzz.sh --build-only &
  build_tree tsan bash scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DVELTRANE_SANITIZE=thread -DVELTRANE_WITH_QT=OFF -- concurrency_tests
  # The engine and its tests for aarch64: once with its vector unit, once
  # built for a processor without one (only the engine is built again; the
  # rest comes from the compiler cache).
  build_tree aarch64 bash scripts/build.sh build/aarch64 "${cross[@]}"
  build_tree aarch64-portable bash scripts/build.sh build/aarch64-portable "${cross[@]}" \
    -DVELTRANE_ENGINE_FLAGS=-march=armv8-a+nosimd -- engine_test
  wait
) &
builds=$!
built() {  # built NAME: waits for that tree and shows its build output; false if it failed
  phase "$1 build (in the background)"
  while [ ! -s "build/logs/$1.status" ]; do
    kill -0 "$builds" 2>/dev/null || { echo "the background builds ended before $1"; status=1; return 1; }
    sleep 1
  done
  cat "build/logs/$1.log"
  [ "$(cat "build/logs/$1.status")" = 0 ] || { status=1; return 1; }
}

phase "release build"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_TESTS=ON

# The two-minute soak needs little of the processor: it runs beside the
# release tests and the sanitizer build, which yields to it.
build/release/testing/soak/veltrane-soak --minutes 2 >build/release/soak.log 2>&1 &
soak=$!
# The package on clean Debian roots (scripts/package-test.sh) is mostly
# downloads and dpkg: it runs at idle priority beside the other phases.
(
  chrt --idle --pid 0 "$BASHPID" 2>/dev/null || renice -n 19 -p "$BASHPID" >/dev/null
  bash scripts/package-test.sh build/release
) >build/logs/package.log 2>&1 &
package=$!
PARALLEL=$waiting run release build/release -LE soak

# The two-minute soak runs in the release tree only. The leak checker runs
# too; testing/lsan.supp names what it may pass over.
built asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$root/testing/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  PARALLEL=$waiting run "address+undefined sanitizer" build/asan -LE 'benchmark|soak'

built tsan && TSAN_OPTIONS=halt_on_error=1 run "thread sanitizer" build/tsan -L concurrency

# Against the bits recorded on x86-64.
built aarch64 && run "aarch64 engine (qemu)" build/aarch64
built aarch64-portable && run "aarch64 engine without vectors (qemu)" build/aarch64-portable -R '^engine_test[.]'

# Each target runs a few seconds over its seeds and what earlier runs found.
built fuzz && run fuzz build/fuzz -L fuzz
wait "$builds" || true

phase "package on clean roots (in the background)"
package_status=0
wait "$package" || package_status=$?
if [ $package_status = 77 ]; then
  tail -n 1 build/logs/package.log
elif [ $package_status = 0 ]; then
  grep -E '^(==|--|   built|Veltrane|files|nothing|  )' build/logs/package.log
else
  cat build/logs/package.log; status=1
fi

phase "soak"
if wait "$soak"; then grep -v '^  ' build/release/soak.log; else cat build/release/soak.log; status=1; fi

phase "done, status $status"
exit $status
