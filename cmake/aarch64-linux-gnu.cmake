# Cross build for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64)
# with Debian's g++-aarch64-linux-gnu:
#
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
#
# tests/ci/arm.sh runs the whole suite through qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TVK_TARGET_TRIPLET aarch64-linux-gnu)
set(TVK_QEMU qemu-aarch64)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
