# The part of the MinGW-w64 toolchain files that does not depend on the target processor.
# TARNWICK_MINGW_TARGET names the target, such as x86_64-w64-mingw32.
set(CMAKE_C_COMPILER ${TARNWICK_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWICK_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWICK_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime libraries go into each program, so that it starts anywhere without MinGW's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
