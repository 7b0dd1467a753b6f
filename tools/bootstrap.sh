#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing PINSMITH.
# As root it uses apt-get; otherwise it names the packages to install.
#
# The programs alone need only CMake, a C++ compiler and make; the tests (the
# default, PINSMITH_NEED_TESTS=1) add GoogleTest, Google Benchmark, groff,
# man-db and dpkg-dev. PINSMITH_NEED_WIN32, _AVR, _CLANG and _LINTIAN (each 1)
# add the Windows cross build and wine, the AVR toolchain, clang's fuzzer and
# lintian.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
if [ "${PINSMITH_NEED_TESTS:-1}" = 1 ]; then
    [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
    [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
    # The manual pages are checked with groff and man; the Debian package is
    # built with dpkg-shlibdeps (dpkg-dev) finding its dependencies.
    command -v groff >/dev/null || need+=(groff-base)
    command -v man >/dev/null || need+=(man-db)
    command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
    # srec_cat is the independent judge of the HEX files READ writes.
    command -v srec_cat >/dev/null || need+=(srecord)
fi
if [ "${PINSMITH_NEED_LINTIAN:-0}" = 1 ]; then
    command -v lintian >/dev/null || need+=(lintian)
fi
if [ "${PINSMITH_NEED_CLANG:-0}" = 1 ]; then
    command -v clang++ >/dev/null || need+=(clang)
    ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
        need+=(libclang-rt-dev)
fi

if [ "${PINSMITH_NEED_AVR:-0}" = 1 ]; then
    command -v avr-gcc >/dev/null || need+=(gcc-avr binutils-avr)
    [ -f /usr/lib/avr/include/avr/io.h ] || need+=(avr-libc)
fi

# The Windows programs: the MinGW-w64 cross compiler builds them, wine runs
# their tests. wine32 is an i386 package, so that architecture must be known.
add_i386=0
if [ "${PINSMITH_NEED_WIN32:-0}" = 1 ]; then
    command -v i686-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-i686)
    command -v wine >/dev/null || need+=(wine)
    command -v unzip >/dev/null || need+=(unzip)  # the zip's test unpacks it
    if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "ok installed"; then
        need+=(wine32:i386)
        dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || add_i386=1
    fi
fi

[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    if [ "$add_i386" = 1 ]; then
        dpkg --add-architecture i386
    fi
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" >/dev/null
else
    if [ "$add_i386" = 1 ]; then
        echo "wine32 needs the i386 architecture: sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
    fi
    echo "Please install: ${need[*]} (for example: sudo apt-get install ${need[*]})" >&2
    exit 1
fi
