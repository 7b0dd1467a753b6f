#!/bin/sh
# Makes a fresh wine prefix for the tests that run the Windows programs:
# headless, quiet, without the Mono and Gecko installers a console program
# never needs.
#   wine_prefix.sh WINEBOOT WINESERVER PREFIX TMPDIR
# TMPDIR: where wine keeps its server's socket folder (the one every run of
# this prefix uses), so that none is left in the temporary folder.
set -eu
wineboot=$1
wineserver=$2
mkdir -p "$4"
export WINEPREFIX=$3 TMPDIR=$4 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The server of an earlier run may still have the old prefix open.
if [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k 2>/dev/null || true
fi
rm -rf "$WINEPREFIX"
"$wineboot" -i </dev/null
# The prefix is complete once the server has written it out.
"$wineserver" -w
echo "wine prefix ready: $WINEPREFIX"
