# Cross build for 64-bit Windows (32-bit: cmake/mingw-w64-i686.cmake) with
# MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64):
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake
#   cmake --build build-win
# The "-posix" compilers use winpthread for std::thread and friends; the
# "-win32" ones lack parts of the C++ library. Tests run under wine, found
# on PATH, when it is there.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TVK_MINGW_TRIPLET x86_64-w64-mingw32)
set(TVK_MINGW_LIBGCC_DLL libgcc_s_seh-1.dll)  # libgcc unwinds with SEH on x86-64
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

find_program(TVK_WINE NAMES wine wine64)
if(TVK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TVK_WINE})
endif()
