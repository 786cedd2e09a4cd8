# Cross-compiles for Linux on arm boards (a Raspberry Pi, say) with Debian's cross toolchain,
# for example:
#   cmake -S . -B build-arm-linux-gnueabihf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# Test programs run under qemu-arm (qemu-user) when it is installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KELDRIX_QEMU qemu-arm)
if(KELDRIX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELDRIX_QEMU} -L /usr/arm-linux-gnueabihf)
endif()
