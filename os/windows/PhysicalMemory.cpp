// The physical memory figures on Windows, from GlobalMemoryStatusEx (64-bit counts).
#include "os/PhysicalMemory.h"

#include <cassert>

#include "os/windows/WindowsApi.h"

PhysicalMemory QueryPhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  // The call fails only for a wrong record length, and this one is right.
  [[maybe_unused]] const BOOL ok = ::GlobalMemoryStatusEx(&status);
  assert(ok && "GlobalMemoryStatusEx refused the record");
  return PhysicalMemory{status.ullTotalPhys, status.ullAvailPhys};
}
