# Cross build for 32-bit ARM Linux with hardware floating point (Raspberry
# Pi OS 32-bit, Debian armhf) with Debian's g++-arm-linux-gnueabihf:
#
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
#
# tests/ci/arm.sh runs the whole suite through qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TVK_TARGET_TRIPLET arm-linux-gnueabihf)
set(TVK_QEMU qemu-arm)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
