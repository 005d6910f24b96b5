# Cross build for 64-bit arm: make test-arm64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZAN_GT_TRIPLE aarch64-linux-gnu)
set(ZAN_GT_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
