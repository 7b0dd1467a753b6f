#!/usr/bin/env bash
# Checks of an installed or packed PINSMITH, one case per call:
#
#   check.sh installed-run BUILD PREFIX      install into a scratch DESTDIR, run the main job there
#   check.sh man-page PAGE VERSION SOURCE    the configured page renders without a warning and covers the bench
#   check.sh deb-contents BUILD VERSION      the Debian package: its files, name, version, dependencies
#   check.sh win32-readme FILE VERSION       the Windows read-me: CR LF line ends, filled in
#   check.sh win32-zip BUILD VERSION         the Windows zip: its files; its read-me's commands run in it
#
# Exit status 77 when a tool the case needs is missing (the case is skipped).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
}

# The files every install holds, under the given prefix, sorted.
expected_files() {
    sed "s|^|$1|" "$here/installed_files.txt" | LC_ALL=C sort
}

# The main job with an installed program (a command, with its runner if it has
# one) in a fresh working folder: a copy of the example on a simulated
# ATmega32. It must succeed, and the chip must hold both images.
main_job() {
    local examples=$1 work=$2
    shift 2
    mkdir -p "$work"
    cp "$examples/blink.hex" "$examples/blink.eep.hex" "$work/"
    local status=0
    (cd "$work" && PINSMITH_BENCH=ATmega32,state=chip.bin,wait=none \
        "$@" LPT1 blink.hex blink.eep.hex </dev/null >output.txt 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "$* ended with status $status: $(cat "$work/output.txt")"
    grep -q 'AVR ISP done\.' "$work/output.txt" || fail "$* did not finish: $(cat "$work/output.txt")"
    # chip.bin: 32768 bytes of flash, then 1024 of EEPROM, then the fuses and lock.
    cmp -n "$(stat -c %s "$work/flash.bin")" "$work/flash.bin" "$work/chip.bin" ||
        fail "$*: the chip's flash does not hold flash.bin"
    cmp -n "$(stat -c %s "$work/eeprom.bin")" "$work/eeprom.bin" <(tail -c +32769 "$work/chip.bin") ||
        fail "$*: the chip's EEPROM does not hold eeprom.bin"
}

installed_run() {
    local build=$1 prefix=$2
    local root=$scratch/root
    DESTDIR=$root cmake --install "$build" >/dev/null
    [ -d "$root$prefix" ] || fail "nothing was installed under DESTDIR$prefix"
    diff <(expected_files "$root$prefix/") <(find "$root" -type f | LC_ALL=C sort) ||
        fail "the installed files differ from the list (< expected, > installed)"
    for program in pinsmith pinsmith-dos; do
        main_job "$root$prefix/share/doc/pinsmith/examples" "$scratch/$program" "$root$prefix/bin/$program"
    done
    if command -v man >/dev/null; then
        local found
        found=$(MANPATH=$root$prefix/share/man man -w pinsmith-dos) ||
            fail "man does not find pinsmith-dos under the installed share/man"
        [ "$found" = "$root$prefix/share/man/man1/pinsmith-dos.1.gz" ] || fail "man found $found"
    fi
}

man_page() {
    local page=$1 version=$2 source=$3
    need groff man
    local warnings
    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page: $warnings"
    [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
    # On a standard terminal, and on a narrow one.
    local width
    for width in 80 60; do
        warnings=$(MANWIDTH=$width LC_ALL=C.UTF-8 man --warnings=w -l "$page" 2>&1 >/dev/null) ||
            fail "man -l failed on $page: $warnings"
        [ -z "$warnings" ] || fail "man -l warns on $page at $width columns: $warnings"
    done
    grep -q "^\.TH .*\"pinsmith $version\"" "$page" || fail "$page does not name version $version"
    # The version lives in CMakeLists.txt alone: the page's source leaves it open.
    grep -q '^\.TH .*"pinsmith @PROJECT_VERSION@"' "$source/doc/$(basename "$page")" ||
        fail "$source/doc/$(basename "$page") names a version of its own"
    # The native page describes every bench item the program takes.
    if [ "$(basename "$page")" = pinsmith.1 ]; then
        local text items
        text=$(sed 's/\\-/-/g' "$page")
        items=$(grep -o 'key == "[a-z-]*"' "$source/bench/config.cpp" | sed 's/key == "//; s/"$//')
        [ -n "$items" ] || fail "no bench items found in $source/bench/config.cpp"
        for item in $items loopback open; do
            case "$item" in loopback | open) pattern="^\.B $item\$" ;; *) pattern="$item=" ;; esac
            grep -q -e "$pattern" <<<"$text" || fail "$page does not describe the bench item $item"
        done
    fi
}

deb_contents() {
    local build=$1 version=$2
    need cpack dpkg-deb dpkg-shlibdeps
    (cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
        fail "cpack failed: $(cat "$scratch/cpack.log")"
    local deb architecture
    architecture=$(dpkg --print-architecture)
    deb=$scratch/pinsmith_${version}_$architecture.deb
    [ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$scratch")"
    [ "$(dpkg-deb -f "$deb" Package)" = pinsmith ] || fail "the package is not named pinsmith"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libc6 libstdc++6; do
        grep -q "\\b$library\\b" <<<"$depends" || fail "Depends ($depends) lacks $library"
    done
    local listing
    listing=$(dpkg-deb -c "$deb" | awk '{print $1, $6}')
    diff <(expected_files ./usr/) <(awk '$1 !~ /^d/ {print $2}' <<<"$listing" | LC_ALL=C sort) ||
        fail "the package's files differ from the list (< expected, > packed)"
    # Directories only as the files' parents, and nothing outside /usr.
    local directory
    while read -r directory; do
        case "$directory" in ./usr/*) ;; *) fail "the package holds $directory, outside /usr" ;; esac
        grep -q -F "$directory" <(expected_files ./usr/) || fail "the package holds an empty $directory"
    done < <(awk '$1 ~ /^d/ {print $2}' <<<"$listing")
}

win32_readme() {
    local file=$1 version=$2
    [ -s "$file" ] || fail "$file is missing or empty"
    local lines crlf
    lines=$(tr -cd '\n' <"$file" | wc -c)
    crlf=$(grep -c $'\r$' "$file" || true)
    if [ "$lines" -eq 0 ] || [ "$lines" -ne "$crlf" ]; then
        fail "$file: $crlf of $lines lines end in CR LF"
    fi
    [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$file does not end in CR LF"
    [ "$(tr -cd '\r' <"$file" | wc -c)" -eq "$lines" ] || fail "$file has a CR that ends no line"
    ! grep -q '@[A-Za-z_]*@' "$file" || fail "$file has a placeholder left: $(grep -o '@[A-Za-z_]*@' "$file")"
    grep -q "PINSMITH $version" "$file" || fail "$file does not name version $version"
}

# The Windows zip: exactly the program, the DLL, the example HEX files, the
# licence and the read-me in one folder. Unpacked into an empty folder, the
# commands of its read-me's bench section run there as they stand, under wine
# ($PINSMITH_WINE, or wine), on the bench of our WINIO.dll.
win32_zip() {
    local build=$1 version=$2
    need cpack unzip
    local wine=${PINSMITH_WINE:-wine}
    need "$wine"
    # wine's server keeps its socket folder in TMPDIR: the one its prefix uses.
    if [ -n "${PINSMITH_WINE_TMPDIR:-}" ]; then
        mkdir -p "$PINSMITH_WINE_TMPDIR"
        local wine_tmpdir=$PINSMITH_WINE_TMPDIR
    else
        local wine_tmpdir=${TMPDIR:-/tmp}
    fi
    (cd "$build" && cpack -G ZIP -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
        fail "cpack failed: $(cat "$scratch/cpack.log")"
    local zip=$scratch/pinsmith-$version-win32.zip
    [ -f "$zip" ] || fail "no $(basename "$zip") among: $(ls "$scratch")"
    local folder=pinsmith-$version-win32
    diff <(printf "$folder/%s\n" LICENSE.txt README.txt WINIO.dll blink.eep.hex blink.hex \
        pinsmith-win32.exe) <(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort) ||
        fail "the zip's files differ from the list (< expected, > packed)"
    mkdir "$scratch/unpacked"
    unzip -q "$zip" -d "$scratch/unpacked"
    local unpacked=$scratch/unpacked/$folder
    win32_readme "$unpacked/README.txt" "$version"
    cmp -s <(tr -d '\r' <"$unpacked/LICENSE.txt") "$here/../../LICENSE" ||
        fail "the zip's LICENSE.txt is not the licence"
    grep -q $'\r$' "$unpacked/LICENSE.txt" || fail "the zip's LICENSE.txt lacks CR LF line ends"

    # The read-me's bench section: "set NAME=value" and "pinsmith-win32 ..." lines.
    local commands
    commands=$(tr -d '\r' <"$unpacked/README.txt" |
        sed -n '/^Trying it on the bench/,/^Real hardware/p' |
        grep -E '^  (set [A-Z_]+=|pinsmith-win32 )' | sed 's/^  //')
    [ "$(grep -c '^pinsmith-win32 ' <<<"$commands")" -ge 2 ] ||
        fail "the read-me's bench section gives no runs: $commands"
    local line status run=0
    while read -r line; do
        case "$line" in
            set\ *) export "${line#set }" ;;
            pinsmith-win32\ *)
                run=$((run + 1))
                status=0
                # shellcheck disable=SC2086  # the read-me's words, as cmd splits them
                (cd "$unpacked" && TMPDIR=$wine_tmpdir "$wine" ./pinsmith-win32.exe \
                    ${line#pinsmith-win32 } </dev/null \
                    >"$scratch/run$run.txt" 2>&1) || status=$?
                [ "$status" -eq 0 ] || fail "'$line' ended with $status: $(cat "$scratch/run$run.txt")"
                ;;
        esac
    done <<<"$commands"
    grep -q 'Testing LPT port at (0x0378) \.\.\.  OK' "$scratch"/run*.txt ||
        fail "the read-me's cable test did not pass"
    grep -q 'AVR ISP done\.' "$scratch"/run*.txt || fail "the read-me's programming run did not finish"
    cmp -n "$(stat -c %s "$unpacked/flash.bin")" "$unpacked/flash.bin" "$unpacked/chip.bin" ||
        fail "the chip's flash does not hold the zip's blink.hex"
}

case "${1:-}" in
    installed-run) installed_run "$2" "$3" ;;
    man-page) man_page "$2" "$3" "$4" ;;
    deb-contents) deb_contents "$2" "$3" ;;
    win32-readme) win32_readme "$2" "$3" ;;
    win32-zip) win32_zip "$2" "$3" ;;
    *) fail "unknown case ${1:-(none)}" ;;
esac
