# SPDX-License-Identifier: Apache-2.0
# Cross-build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(PELLUCID_MINGW_PREFIX i686-w64-mingw32)
# The posix thread model gives std::mutex (GoogleTest needs it); with the
# static runtime its threads library is linked in too.
set(CMAKE_C_COMPILER ${PELLUCID_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELLUCID_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PELLUCID_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${PELLUCID_MINGW_PREFIX}-dlltool)

# Libraries and headers come from the mingw-w64 tree only; programs (cmake's
# own helpers) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${PELLUCID_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
