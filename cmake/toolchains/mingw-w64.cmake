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

# Tests and discovery run the built programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine.sh)
