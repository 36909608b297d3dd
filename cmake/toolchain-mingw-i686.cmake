# Cross-compiles the 32-bit Windows program with Debian's mingw-w64 (posix threads), linked
# statically and large-address-aware: on a 64-bit Windows the process may then use the whole
# 4 GiB of its address space, of which one release gets the largest free hole (README).
set(MEMRELEASE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")

# The tests run under 32-bit wine, in a 64-bit prefix of the build tree's own (WoW64, as a 32-bit
# program runs on a 64-bit Windows); the runner is the x86_64 build's.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_CURRENT_LIST_DIR}/../tests/support/wine64-run.sh;--prefix;${CMAKE_BINARY_DIR}/wineprefix;--test")
endif()
