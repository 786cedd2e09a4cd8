# Cross-compiles for Linux on aarch64 boards (a Raspberry Pi, say) with Debian's cross toolchain,
# for example:
#   cmake -S . -B build-aarch64-linux-gnu -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Test programs run under qemu-aarch64 (qemu-user) when it is installed.
set(KELDRIX_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KELDRIX_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
