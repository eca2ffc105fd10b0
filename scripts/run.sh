#!/usr/bin/env bash
# Sets up, builds and starts Veltrane.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
exec bash scripts/demo.sh "$@"
