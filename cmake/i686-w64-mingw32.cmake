# Cross build of the Windows programs (pinsmith-win32.exe and WINIO.dll) with
# Debian's MinGW-w64 compilers (g++-mingw-w64-i686):
#
#   cmake -S . -B build-win32 --toolchain cmake/i686-w64-mingw32.cmake
#   cmake --build build-win32
#
# 32-bit PE, libgcc and libstdc++ linked in, so that the programs need nothing
# beyond Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(PINSMITH_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${PINSMITH_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${PINSMITH_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${PINSMITH_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${PINSMITH_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${PINSMITH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release build ships without symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
