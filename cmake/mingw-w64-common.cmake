# What both MinGW-w64 toolchain files share, once they have set
# TVK_MINGW_TRIPLET (the compilers' prefix) and TVK_MINGW_LIBGCC_DLL.
set(CMAKE_SYSTEM_NAME Windows)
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
