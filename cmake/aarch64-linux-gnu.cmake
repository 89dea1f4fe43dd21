# Cross build for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64)
# with Debian's g++-aarch64-linux-gnu:
#
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
#
# The target's libraries and headers live under /usr/aarch64-linux-gnu.
# Test programs run through qemu-user, which finds the target's shared
# libraries there (-L); tests/ci/arm.sh runs the whole suite that way.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TVK_TARGET_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${TVK_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TVK_TARGET_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TVK_TARGET_TRIPLET})
# Programs (gzip, dpkg-shlibdeps) are the build machine's; libraries,
# headers and packages only the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TVK_TARGET_TRIPLET})
# The Debian architecture of the package that cpack builds.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
