# Cross-compiles the 32-bit Windows program with Debian's mingw-w64 (posix threads), linked
# statically and large-address-aware, so that it can use up to 4 GiB on a 64-bit Windows.
set(MEMRELEASE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
