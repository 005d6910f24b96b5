# Shared by the cross toolchain files: Debian's cross compilers for ZAN_GT_TRIPLE and the
# multiarch :ARCH dev packages under /usr/lib/ZAN_GT_TRIPLE. Programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZAN_GT_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZAN_GT_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZAN_GT_TRIPLE})

# Headers of multiarch packages sit in /usr/include for every architecture; libraries and
# pkg-config files in the triple's folder. Never pick up a build-machine library.
set(CMAKE_FIND_ROOT_PATH /usr/${ZAN_GT_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ZAN_GT_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# ctest and gtest_discover_tests run the test programs through the emulator; programs that the
# tests start themselves (the tool, children) need the binfmt registration (scripts/binfmt.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${ZAN_GT_QEMU_CPU})
