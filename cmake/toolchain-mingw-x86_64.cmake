# Cross-compiles the 64-bit Windows program with Debian's mingw-w64 (posix threads), linked statically.
set(MEMRELEASE_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# The tests run under 64-bit wine; each build tree gets a wine prefix of its own.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_CURRENT_LIST_DIR}/../tests/support/wine64-run.sh;--prefix;${CMAKE_BINARY_DIR}/wineprefix;--test")
endif()
