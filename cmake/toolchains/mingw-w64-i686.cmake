# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686-posix). The
# posix flavour of the compiler carries the C++ threading support that GoogleTest uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TARNWICK_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
