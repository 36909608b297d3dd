// The physical memory figures on Windows, from GlobalMemoryStatusEx (64-bit counts).
#include "os/PhysicalMemory.h"

#include "os/windows/WindowsApi.h"

PhysicalMemory QueryPhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (::GlobalMemoryStatusEx(&status)) {
    return PhysicalMemory{status.ullTotalPhys, status.ullAvailPhys};
  }
  // GlobalMemoryStatusEx fails only for a wrong record length; the older call cannot fail at all
  // (its counts stop at 4 GiB on a 32-bit process, which is still better than no figures).
  MEMORYSTATUS legacy{};
  legacy.dwLength = sizeof legacy;
  ::GlobalMemoryStatus(&legacy);
  return PhysicalMemory{legacy.dwTotalPhys, legacy.dwAvailPhys};
}
