#!/bin/sh
# Calls go strictly downward: each layer includes only itself and the layers
# below it (never with "..", which would leave its folder), the core never
# includes a machine's platform folder or any header in angle brackets but the
# C++ standard library's, each machine's folder includes only the seam, itself
# and the code it shares, and the bench stands apart from the program. The
# build holds the same rules (cmake/layers.cmake gives each library only the
# headers it may use; layering_objects.sh reads what was compiled).
#
#   app -> memory -> avr -> link -> platform seam
#                    -> image ------> platform seam
#   platform/linux, platform/dos -> platform/host -> platform seam, bench
#   platform/win32 -> platform seam        platform/win32/winio -> bench
#
# Each build's main.cpp starts the program, so it may include app as well.
# The Windows build shares nothing with the Linux-hosted builds, and they
# nothing with it.
set -eu
cd "$1"

# folder: the folders its includes may name (a header's path without its
# file name). Every folder of a layer needs a line here.
rules='platform:platform
link:link platform
image:image platform
avr:avr link platform
memory:memory avr image link platform
app:app memory avr image link platform
bench:bench
platform/host:platform/host platform bench
platform/linux:platform/linux platform/host platform
platform/dos:platform/dos platform/host platform
platform/win32:platform/win32 platform
platform/win32/winio:platform/win32/winio platform/win32 bench'

entries='platform/linux/main.cpp platform/dos/main.cpp platform/win32/main.cpp'

# Outside the machines' folders a header in angle brackets is one of the C++
# standard library's (no file name ending, no folder): a machine's own header
# (<unistd.h>, <dirent.h>, <windows.h>) or one of the program's in brackets
# (<app/app.h>) is neither.
core_files=$(find app memory avr image link bench platform -maxdepth 1 -type f \
    \( -name '*.cpp' -o -name '*.h' \) ! -path 'platform/*/*' | sort)

wrong=$(echo "$rules" | while IFS=: read -r layer allowed; do
    for file in "$layer"/*.cpp "$layer"/*.h; do
        [ -f "$file" ] || continue
        grep -o '#[[:space:]]*include[[:space:]]*"[^"]*"' "$file" | sed 's/^[^"]*"//; s/"$//' |
            while read -r header; do
                case "$header" in */*) folder=${header%/*} ;; *) folder=. ;; esac
                extra=
                case " $entries " in *" $file "*) extra=app ;; esac
                case " $allowed $extra " in
                    *" $folder "*) ;;
                    *) echo "$file includes $header" ;;
                esac
            done
    done
done)

# A folder without a rule would go unchecked.
for folder in $(find app memory avr image link bench platform -type d | sort); do
    sources=$(find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \))
    if [ -n "$sources" ] && ! echo "$rules" | cut -d: -f1 | grep -qx "$folder"; then
        wrong="$wrong
$folder has no layering rule"
    fi
done

wrong="$wrong
$(grep -H -o -E '#[[:space:]]*include[[:space:]]*<[^>]*>' $core_files |
    sed 's/:#[[:space:]]*include[[:space:]]*/ includes /' | grep -v -E ' includes <[a-z_]+>$' |
    sed 's/$/ (outside the platform folders only the C++ standard headers)/')"

wrong=$(echo "$wrong" | sed '/^$/d')
if [ -n "$wrong" ]; then
    echo "$wrong"
    exit 1
fi
echo "layering: every include goes downward"
