#!/usr/bin/env bash
# Sets up, builds the release preset and runs the engine. Arguments are passed to the engine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/bin/quorvane "$@"
