#!/usr/bin/env bash
# Builds the release preset and runs every benchmark program. Extra arguments go to each one
# (for example --benchmark_filter=NameHash).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
for bench in build/release/bin/bench_*; do
  [[ -x "$bench" ]] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
