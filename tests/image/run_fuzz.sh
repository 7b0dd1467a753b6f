#!/bin/sh
# Builds the HEX converter's fuzz target with clang in BUILD_DIR and runs it for
# SECONDS, seeded with the test fixtures. Fails when the fuzzer finds anything.
# Everything it writes (corpus, output file, crash inputs) goes to a scratch
# directory, never into the source tree; crash inputs are kept and named.
#
#   tests/image/run_fuzz.sh BUILD_DIR SECONDS
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build_dir=$1
seconds=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPINSMITH_FUZZ=ON -DPINSMITH_TESTS=ON -DPINSMITH_SANITIZE=OFF >/dev/null
cmake --build "$build_dir" --target fuzz_hex_to_bin -j "${PINSMITH_JOBS:-$(nproc)}"
fuzzer=$(cd "$build_dir" && pwd)/tests/image/fuzz_hex_to_bin

work=$(mktemp -d "${TMPDIR:-/tmp}/pinsmith-fuzz-XXXXXX")
mkdir "$work/corpus"
cp "$source_dir"/tests/image/fixtures/*.hex "$work/corpus/"

status=0
(cd "$work" && "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$work/" corpus >"$work/fuzz.log" 2>&1) || status=$?

if [ "$status" -ne 0 ] || ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* \
    "$work"/oom-* >/dev/null 2>&1; then
    tail -n 60 "$work/fuzz.log" >&2
    echo "fuzz_hex_to_bin found a failure (status $status); log and inputs kept in $work" >&2
    exit 1
fi
grep '^Done' "$work/fuzz.log" || true
rm -rf "$work"
echo "fuzz_hex_to_bin: nothing found in ${seconds}s"
