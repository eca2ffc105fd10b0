#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts Veltrane: only what building and running need is
# installed, and only the programs (and the demo's PipeWire sandbox) are built.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh --run
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_SANDBOX=ON
exec bash scripts/demo.sh "$@"
