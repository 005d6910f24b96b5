# Cross build for 32-bit arm (armhf): make test-armhf.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZAN_GT_TRIPLE arm-linux-gnueabihf)
set(ZAN_GT_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
