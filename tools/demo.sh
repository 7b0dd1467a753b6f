#!/usr/bin/env bash
# Builds the two programs (nothing else: no tests, benchmarks, manual pages
# or packages) in a build folder of their own and runs the main job: the
# example firmware programmed into a simulated ATmega32 whose memory is kept
# in chip.bin. Needs only CMake and a C++ compiler, and no root.
# PINSMITH_JOBS sets the parallel compile jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
PINSMITH_NEED_TESTS=0 bash tools/bootstrap.sh
jobs=${PINSMITH_JOBS:-$(nproc)}
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINSMITH_TESTS=OFF \
    -DPINSMITH_WIN32=OFF >/dev/null
cmake --build build-demo -j "$jobs" --target pinsmith pinsmith-dos >/dev/null
PINSMITH_BENCH=ATmega32,state=chip.bin build-demo/pinsmith LPT1 \
    examples/blink/blink.hex examples/blink/blink.eep.hex < /dev/null
