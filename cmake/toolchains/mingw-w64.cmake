# Shared part of the MinGW-w64 cross toolchains: Debian's compilers with the win32 thread
# model and the target's own sysroot for libraries and headers. (The top CMakeLists.txt links
# the C and C++ runtimes in, so that the .exe needs only the DLLs every Windows has.)
# The including file sets TOLV_MINGW_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TOLV_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TOLV_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${TOLV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOLV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC does not keep Windows x64 stacks 32-byte aligned for AVX values it spills there, and an
# aligned move to such a slot faults (GCC bug 54412); the assembler makes every vector move an
# unaligned one, which costs nothing on aligned data.
string(APPEND CMAKE_C_FLAGS_INIT " -Wa,-muse-unaligned-vector-move")
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wa,-muse-unaligned-vector-move")

# Tests and discovery run the built programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine.sh)
