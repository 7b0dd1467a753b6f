#!/usr/bin/env bash
# Builds PINSMITH and runs its main job on the simulated target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINSMITH_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target pinsmith pinsmith-dos >/dev/null
build/pinsmith < /dev/null || true
PINSMITH_BENCH=loopback build/pinsmith LPT1 TST < /dev/null
