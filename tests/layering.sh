#!/bin/sh
# Calls go strictly downward: each layer includes only itself and the layers
# below it, the core never includes a machine's platform folder, and the bench
# stands apart from the program.
#
#   app -> memory -> avr -> link -> platform seam
#                    -> image ------> platform seam
set -eu
cd "$1"

# layer: the folders its includes may name
rules='platform:platform
link:link platform
image:image platform
avr:avr link platform
memory:memory avr image link platform
app:app memory avr image link platform
bench:bench'

wrong=$(echo "$rules" | while IFS=: read -r layer allowed; do
    grep -H -o '#include "[^"]*"' "$layer"/*.cpp "$layer"/*.h 2>/dev/null |
        sed 's/#include "//; s/"$//' |
        while IFS=: read -r file header; do
            folder=${header%%/*}
            case " $allowed " in *" $folder "*) ;; *) echo "$file includes $header" ;; esac
            case "$header" in platform/*/*) echo "$file includes $header (a machine's own)" ;; esac
        done
done)

# The Windows build shares nothing with the Linux-hosted builds, and they
# nothing with it.
wrong="$wrong$(grep -r -H -o '#include "platform/\(host\|linux\|dos\)/[^"]*"' platform/win32 2>/dev/null |
    sed 's/$/ (the Windows build shares no Linux-hosted code)/')"
wrong="$wrong$(grep -r -H -o '#include "platform/win32/[^"]*"' platform/host platform/linux platform/dos 2>/dev/null |
    sed 's/$/ (Windows code in a Linux-hosted build)/')"

if [ -n "$wrong" ]; then
    echo "$wrong"
    exit 1
fi
echo "layering: every include goes downward"
