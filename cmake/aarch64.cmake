# Cross-building for a small board: Debian 12 on AArch64 (arm64), from an
# amd64 Debian 12 machine. The compilers are the host's: GCC 12 of Debian's
# g++-aarch64-linux-gnu, or Clang 14 aimed at the same target. The headers
# and libraries are those of an arm64 root of their own, the sysroot (made by
# scripts/arm64-root.sh; never the host's multiarch, see that script).
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64.cmake \
#         -DM74_ARM64_ROOT=$PWD/build/arm64/root [-DM74_CROSS_COMPILER=clang]
#
# docs/kiosk.md says how to make the root and the package from such a tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# CMake reads this file again for each of its compiler checks, in trees of
# their own: the two settings go with it there.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES M74_ARM64_ROOT M74_CROSS_COMPILER)
if(NOT M74_ARM64_ROOT)
  message(FATAL_ERROR "cmake/aarch64.cmake: give the arm64 root with -DM74_ARM64_ROOT=... "
                      "(scripts/arm64-root.sh makes one)")
endif()
if(NOT EXISTS "${M74_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/libc.so")
  message(FATAL_ERROR "cmake/aarch64.cmake: ${M74_ARM64_ROOT} is not an arm64 root with libc6-dev")
endif()
set(CMAKE_SYSROOT "${M74_ARM64_ROOT}")

set(M74_CROSS_COMPILER gcc CACHE STRING "The cross compiler: gcc or clang")
if(M74_CROSS_COMPILER STREQUAL "clang")
  set(CMAKE_CXX_COMPILER clang++-14)
  set(CMAKE_C_COMPILER clang-14)
  set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
  set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
elseif(M74_CROSS_COMPILER STREQUAL "gcc")
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++-12)
  set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc-12)
else()
  message(FATAL_ERROR "cmake/aarch64.cmake: M74_CROSS_COMPILER is gcc or clang, not ${M74_CROSS_COMPILER}")
endif()
# Clang's own link step and CPack's stripping both want the target's binutils.
set(CMAKE_STRIP aarch64-linux-gnu-strip CACHE FILEPATH "The target's strip")

# Programs (cmake, pkg-config, gzip) are the host's; headers, libraries and
# CMake packages only the root's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's pkg-config, reading only the root's .pc files and answering
# with paths inside it.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${M74_ARM64_ROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${M74_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${M74_ARM64_ROOT}/usr/share/pkgconfig")
