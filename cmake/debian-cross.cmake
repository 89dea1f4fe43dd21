# What the ARM toolchain files share: Debian's cross compilers for
# TVK_TARGET_TRIPLET, the target's libraries and headers under
# /usr/<triplet>, and test programs run through qemu-user (TVK_QEMU), which
# finds the target's shared libraries there (-L). Set CMAKE_SYSTEM_PROCESSOR,
# TVK_TARGET_TRIPLET, TVK_QEMU and CPACK_DEBIAN_PACKAGE_ARCHITECTURE (the
# Debian architecture of the package that cpack builds) first.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TVK_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TVK_TARGET_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TVK_TARGET_TRIPLET})
# Programs (gzip, dpkg-shlibdeps) are the build machine's; libraries,
# headers and packages only the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${TVK_QEMU} -L /usr/${TVK_TARGET_TRIPLET})
