# Cross build for 64-bit Windows (32-bit: cmake/mingw-w64-i686.cmake) with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix,
# binutils-mingw-w64-x86-64):
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake
#   cmake --build build-win
# The "-posix" compilers use winpthread for std::thread and friends; the
# "-win32" ones lack parts of the C++ library. Tests run under wine, found
# on PATH, when it is there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TVK_MINGW_TRIPLET x86_64-w64-mingw32)
set(TVK_MINGW_LIBGCC_DLL libgcc_s_seh-1.dll)  # libgcc unwinds with SEH on x86-64
set(CMAKE_C_COMPILER ${TVK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TVK_MINGW_TRIPLET}-windres)

# Libraries, headers and packages for the target only; programs (the
# compilers, wine, mandoc) come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TVK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TVK_WINE NAMES wine wine64)
if(TVK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TVK_WINE})
endif()
