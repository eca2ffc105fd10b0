#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# soak.sh [--minutes M] [--switch-seconds S] [--churn-seconds C]: builds the
# release tree's veltrane-soak and runs the route for M minutes (default 60)
# on a private PipeWire with WirePlumber under streams that start and stop
# and an output that switches; prints the figures and exits 1 when a check
# fails. The test command runs a two-minute version (test soak.two_minutes).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_TESTS=ON -- veltrane-soak
exec build/release/testing/soak/veltrane-soak "$@"
