#!/usr/bin/env bash
# Builds and runs every test: a plain build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer. The plain build also cross-builds the Windows
# programs and runs their tests under wine; as root the bootstrap installs
# MinGW-w64 and wine for that (adding the i386 architecture), otherwise those
# tests skip when they are missing. PINSMITH_JOBS sets the parallel jobs of
# the builds and of ctest (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then
    export PINSMITH_NEED_WIN32=${PINSMITH_NEED_WIN32:-1}
fi
bash tools/bootstrap.sh
jobs=${PINSMITH_JOBS:-$(nproc)}

# The tests are asked for: a build folder configured without them (by hand,
# -DPINSMITH_TESTS=OFF) gets them back instead of running stale ones.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINSMITH_WERROR=ON -DPINSMITH_TESTS=ON \
    >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Windows programs are not sanitized: the plain build has tested them.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPINSMITH_SANITIZE=ON -DPINSMITH_WERROR=ON \
    -DPINSMITH_TESTS=ON -DPINSMITH_WIN32=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
