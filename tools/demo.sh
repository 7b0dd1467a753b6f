#!/usr/bin/env bash
# Builds PINSMITH and runs its main job: the example firmware programmed into a
# simulated ATmega32 whose memory is kept in chip.bin.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target pinsmith pinsmith-dos >/dev/null
PINSMITH_BENCH=ATmega32,state=chip.bin build/pinsmith LPT1 \
    examples/blink/blink.hex examples/blink/blink.eep.hex < /dev/null
echo
