#!/usr/bin/env bash
# Builds the Debian package from a build without the tests, checks it with
# lintian (no error, no warning), installs it with dpkg as root, runs pinsmith
# from PATH on the bench with the installed example, and removes the package
# again, checking that none of its files is left. Needs no standard input.
# Usage: bash tools/deb-check.sh [build-dir]; PINSMITH_JOBS sets the compile
# jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}

if [ "$(id -u)" != 0 ]; then
    echo "deb-check: installing a package needs root" >&2
    exit 1
fi
for tool in dpkg dpkg-deb dpkg-shlibdeps cpack lintian; do
    command -v "$tool" >/dev/null || { echo "deb-check: $tool is missing" >&2; exit 1; }
done
jobs=${PINSMITH_JOBS:-$(nproc)}
export DEBIAN_FRONTEND=noninteractive

status_of() {
    dpkg-query -W -f='${db:Status-Status}' pinsmith 2>/dev/null || true
}

# A copy left installed by an earlier, interrupted check would hide what this
# package installs.
if [ -n "$(status_of)" ] && [ "$(status_of)" != not-installed ]; then
    echo "deb-check: removing the pinsmith package already installed"
    dpkg --purge pinsmith </dev/null >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPINSMITH_WERROR=ON \
    -DPINSMITH_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B packages >cpack.log 2>&1) ||
    { echo "deb-check: cpack failed:" >&2; cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/packages/pinsmith_*.deb)
echo "deb-check: built $deb"

# As a distribution would take it: lintian (this Debian's) finds no error and
# no warning. Its notes (I:) stay allowed: the program's own texts keep their
# spellings.
lintian_log=$build/lintian.log
# Its scratch files go to a folder of the build tree, not the machine's /tmp.
lintian_tmp=$build/lintian-tmp
rm -rf "$lintian_tmp" && mkdir -p "$lintian_tmp"
TMPDIR=$lintian_tmp lintian --fail-on error,warning "$deb" >"$lintian_log" 2>&1 ||
    { echo "deb-check: lintian objects to the package:" >&2; cat "$lintian_log" >&2; exit 1; }
! grep -q '^[EW]: ' "$lintian_log" ||
    { echo "deb-check: lintian objects to the package:" >&2; cat "$lintian_log" >&2; exit 1; }
rm -rf "$lintian_tmp"
echo "deb-check: lintian reports no error and no warning"

work=$(mktemp -d)
cleanup() {
    rm -rf "$work"
    if [ "$(status_of)" = installed ]; then
        dpkg --purge pinsmith </dev/null >/dev/null || true
    fi
}
trap cleanup EXIT

dpkg -i "$deb" </dev/null >/dev/null
[ "$(status_of)" = installed ] || { echo "deb-check: dpkg -i did not install pinsmith" >&2; exit 1; }
[ "$(command -v pinsmith)" = /usr/bin/pinsmith ] ||
    { echo "deb-check: pinsmith on PATH is $(command -v pinsmith || echo nothing)" >&2; exit 1; }

examples=/usr/share/doc/pinsmith/examples
(cd "$work" && PINSMITH_BENCH=ATmega32,state=chip.bin,wait=none \
    pinsmith LPT1 "$examples/blink.hex" "$examples/blink.eep.hex" </dev/null >output.txt 2>&1) || {
    echo "deb-check: the installed pinsmith failed:" >&2
    cat "$work/output.txt" >&2
    exit 1
}
grep -q 'AVR ISP done\.' "$work/output.txt" ||
    { echo "deb-check: the run did not finish" >&2; cat "$work/output.txt" >&2; exit 1; }
cmp -n "$(stat -c %s "$work/flash.bin")" "$work/flash.bin" "$work/chip.bin" ||
    { echo "deb-check: the chip does not hold the example" >&2; exit 1; }
man -w pinsmith >/dev/null || { echo "deb-check: man does not find pinsmith" >&2; exit 1; }
grep -q '^License: Expat' /usr/share/doc/pinsmith/copyright ||
    { echo "deb-check: /usr/share/doc/pinsmith/copyright names no licence" >&2; exit 1; }
echo "deb-check: the installed pinsmith programmed the example on the bench"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
dpkg --purge pinsmith </dev/null >/dev/null
[ "$(status_of)" = not-installed ] || [ -z "$(status_of)" ] ||
    { echo "deb-check: pinsmith is still $(status_of) after dpkg --purge" >&2; exit 1; }
for file in $files; do
    [ ! -e "$file" ] || { echo "deb-check: $file is left after removal" >&2; exit 1; }
done
hash -r
! command -v pinsmith >/dev/null || { echo "deb-check: pinsmith is still on PATH" >&2; exit 1; }
echo "deb-check: removed cleanly"
