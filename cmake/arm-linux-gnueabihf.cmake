# Cross-compiles for Linux on arm boards (a Raspberry Pi, say) with Debian's cross toolchain,
# for example:
#   cmake -S . -B build-arm-linux-gnueabihf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# Test programs run under qemu-arm (qemu-user) when it is installed.
set(KELDRIX_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KELDRIX_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
