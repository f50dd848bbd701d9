# 32-bit Windows through MinGW-w64. Floating point goes through SSE2 as on x86-64, not the
# x87 unit GCC picks for this target by default: the player's arithmetic then rounds the same
# way on both and renders the same PCM. (Windows 8 and later require SSE2 anyway.)
set(TOLV_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
