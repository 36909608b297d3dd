# Shared part of the mingw-w64 toolchain files: compilers, search paths, static linking.
set(CMAKE_SYSTEM_NAME Windows)
if(MEMRELEASE_MINGW_TRIPLE MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

set(CMAKE_C_COMPILER ${MEMRELEASE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MEMRELEASE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MEMRELEASE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MEMRELEASE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe with no DLL beside it: the C++ runtime, libgcc and winpthread are linked in.
# Windows Vista (6.0) is the oldest whose functions the programs import (GetLocaleInfoEx,
# GetTickCount64), so the PE header names it as the subsystem and OS version, not the linker's
# default 4.0 or 5.2, which would let an older Windows try to start them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--major-subsystem-version,6,--minor-subsystem-version,0")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--major-os-version,6,--minor-os-version,0")
# Release builds are stripped: without -s the static runtime libraries bring their debug
# sections along and triple the size of the .exe.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")
