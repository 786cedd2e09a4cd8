# The common part of the cross builds for Linux boards with Debian's cross toolchains: the file
# that includes this one sets KELDRIX_CROSS_TRIPLET (aarch64-linux-gnu, say),
# CMAKE_SYSTEM_PROCESSOR and KELDRIX_CROSS_QEMU (the qemu-user program for that processor).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KELDRIX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KELDRIX_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KELDRIX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under qemu-user when it is installed.
find_program(KELDRIX_QEMU ${KELDRIX_CROSS_QEMU})
if(KELDRIX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELDRIX_QEMU} -L /usr/${KELDRIX_CROSS_TRIPLET})
endif()
