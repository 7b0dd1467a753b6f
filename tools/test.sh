#!/usr/bin/env bash
# Builds and runs every test: a plain build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer. The plain build also cross-builds the Windows
# programs and runs their tests under wine; as root the bootstrap installs
# MinGW-w64 and wine for that, otherwise those tests skip when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then
    export PINSMITH_NEED_WIN32=${PINSMITH_NEED_WIN32:-1}
fi
bash tools/bootstrap.sh
# PINSMITH_JOBS: how many jobs to build and test with (all processors when unset).
jobs=${PINSMITH_JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINSMITH_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Windows programs are not sanitized: the plain build has tested them.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPINSMITH_SANITIZE=ON -DPINSMITH_WERROR=ON \
    -DPINSMITH_WIN32=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
