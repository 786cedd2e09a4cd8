# Cross-compiles for Linux on aarch64 boards (a Raspberry Pi, say) with Debian's cross toolchain,
# for example:
#   cmake -S . -B build-aarch64-linux-gnu -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Test programs run under qemu-aarch64 (qemu-user) when it is installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KELDRIX_QEMU qemu-aarch64)
if(KELDRIX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELDRIX_QEMU} -L /usr/aarch64-linux-gnu)
endif()
