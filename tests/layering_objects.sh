#!/bin/sh
# What the compiled layers use, read from their object files: no layer calls a
# function or uses a variable that only a layer above it (or one it must not
# know) defines, also when the source declares it locally instead of including
# its header; the core layers call nothing of the machine beyond the C and C++
# standard libraries, and include no machine header, not even through another
# header (their dependency files list every header they read).
#
#   layering_objects.sh <build folder> <source folder>
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
cd "$build"

# name archive: the libraries it may use (its own first).
layers='platform platform/libpinsmith_platform.a: platform
link link/libpinsmith_link.a: link platform
image image/libpinsmith_image.a: image platform
avr avr/libpinsmith_avr.a: avr link platform
memory memory/libpinsmith_memory.a: memory avr image link platform
app app/libpinsmith_app.a: app memory avr image link platform
bench bench/libpinsmith_bench.a: bench
host_files platform/host/libpinsmith_host_files.a: host_files platform
host platform/host/libpinsmith_host.a: host host_files platform bench
ppdev platform/linux/libpinsmith_ppdev.a: ppdev host host_files platform bench'
core='platform link image avr memory app'

scratch=$(mktemp -d "${TMPDIR:-/tmp}/layering.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM HUP

# Strong definitions only: an inline function or a template instance (weak)
# may be defined in many layers at once.
echo "$layers" | while read -r name archive rest; do
    archive=${archive%:}
    [ -f "$archive" ] || { echo "layering: $archive is missing (build first)" >&2; exit 1; }
    nm -g --defined-only --format=posix "$archive" | awk 'NF >= 2 && $2 ~ /^[TDBR]$/ {print $1}' |
        sort -u >"$scratch/$name.defined"
    nm -u --format=posix "$archive" | awk 'NF >= 2 && $2 == "U" {print $1}' | sort -u >"$scratch/$name.used"
done

# What the core may use from outside the program: the C++ runtime and
# standard library (mangled in std, __gnu_cxx or the ABI's namespace), the
# compiler's own helpers and the C standard library's functions.
runtime='^(_ZN?K?S[tasdio]|_ZN9__gnu_cxx|_ZN?K?10__cxxabiv|_ZT[ISV]N?10__cxxabiv|_ZT[ISV]N?S|_ZT[ISV]St|_Zn[wa]|_Zd[la]|__cxa_|__gxx_personality|_Unwind_|__stack_chk_|__asan|__ubsan|__sanitizer|__lsan|__tls_get_addr|__dso_handle|_GLOBAL_OFFSET_TABLE_|__[a-z0-9_]+_chk$)'
c_library='abort abs atexit atoi atol bsearch calloc clearerr exit fclose feof ferror fflush fgetc fgetpos fgets fopen fprintf fputc fputs fread free freopen fscanf fseek fsetpos ftell fwrite getc getchar getenv isalnum isalpha isdigit islower isprint isspace isupper isxdigit labs malloc memchr memcmp memcpy memmove memset perror printf putc putchar puts qsort realloc remove rename rewind snprintf sprintf sscanf stderr stdin stdout strcat strchr strcmp strcpy strcspn strerror strlen strncmp strncpy strrchr strspn strstr strtol strtoul tolower toupper ungetc vfprintf vprintf vsnprintf vsprintf __errno_location'
echo "$c_library" | tr ' ' '\n' | sort -u >"$scratch/c_library"

wrong=$(echo "$layers" | while read -r name archive rest; do
    allowed=$rest
    # Upward, or across to a library the layer must not know.
    echo "$layers" | while read -r other other_archive other_rest; do
        case " $allowed " in *" $other "*) continue ;; esac
        comm -12 "$scratch/$name.used" "$scratch/$other.defined" |
            sed "s/^/$name uses /; s/\$/, which $other defines/"
    done
    case " $core " in *" $name "*) ;; *) continue ;; esac
    : >"$scratch/$name.below"
    for below in $allowed; do
        cat "$scratch/$below.defined" >>"$scratch/$name.below"
    done
    sort -u -o "$scratch/$name.below" "$scratch/$name.below"
    # (What another layer defines is reported above.)
    cat "$scratch"/*.defined | sort -u >"$scratch/program"
    comm -23 "$scratch/$name.used" "$scratch/$name.below" | comm -23 - "$scratch/program" |
        comm -23 - "$scratch/c_library" |
        grep -v -E "$runtime" | sed "s/^/$name uses /; s/\$/, which is neither the layers below nor the standard library/"
done)

# The headers the core read while compiling: the program's own, the C++
# library's, the compiler's, and the C library headers with what they need.
c_headers='assert|ctype|errno|float|inttypes|limits|locale|math|setjmp|stdarg|stddef|stdint|stdio|stdlib|string|strings|time|uchar|wchar|wctype|features|features-time64|stdc-predef|alloca|endian'
for name in $core; do
    for depfile in $(find . -path "*/pinsmith_$name.dir/*.o.d"); do
        tr ' \\' '\n\n' <"$depfile" | grep '^/' | grep -v -e '/c++/' -e '/gcc/' -e "^$build/" -e "^$source/" |
            sed 's|^/usr/include/||; s|^[a-z0-9_]*-linux-gnu[a-z0-9_]*/||' |
            grep -v -E "^(($c_headers)\\.h|bits/.*|gnu/.*|asm/errno\\.h|asm-generic/errno(-base)?\\.h|linux/errno\\.h|sys/(cdefs|types|select)\\.h)\$" |
            sed "s|^|$name (${depfile##*/}) reads |; s|\$|, a machine header|" || true
    done
done >"$scratch/headers"
wrong="$wrong
$(cat "$scratch/headers")"

wrong=$(echo "$wrong" | sed '/^$/d' | sed 's/\.o\.d)/)/')
if [ -n "$wrong" ]; then
    # The C++ names as they are written, where the tool to read them is there.
    if command -v c++filt >/dev/null 2>&1; then
        echo "$wrong" | c++filt
    else
        echo "$wrong"
    fi
    exit 1
fi
echo "layering: every layer's objects use only what the layers below define"
