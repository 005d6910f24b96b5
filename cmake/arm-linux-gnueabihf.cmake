# Cross build for 32-bit arm (armhf): make test-armhf.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZAN_GT_TRIPLE arm-linux-gnueabihf)
set(ZAN_GT_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
# g++'s notes that the arm ABI of some std:: arguments changed in GCC 7.1: not ours to act on.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
