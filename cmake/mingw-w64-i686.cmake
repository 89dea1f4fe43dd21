# Cross build for 32-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-i686-posix,
# binutils-mingw-w64-i686):
#   cmake -S . -B build-win32 --toolchain cmake/mingw-w64-i686.cmake
#   cmake --build build-win32
# The same as cmake/mingw-w64.cmake but for i686: 32-bit console programs,
# which run on 32-bit Windows and on 64-bit Windows alike. Its libgcc
# unwinds with DWARF tables, so its DLL is libgcc_s_dw2-1.dll. Tests run
# under wine (32-bit programs need Debian's wine32), found on PATH, when it
# is there.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TVK_MINGW_TRIPLET i686-w64-mingw32)
set(TVK_MINGW_LIBGCC_DLL libgcc_s_dw2-1.dll)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

find_program(TVK_WINE NAMES wine)
if(TVK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TVK_WINE})
endif()
