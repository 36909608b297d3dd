// The machine's physical memory figures, as the operating system tells them.
#pragma once

#include "memory/PhysicalMemory.h"

// Total and available physical memory in bytes. Cheap enough to call every 500 ms.
PhysicalMemory QueryPhysicalMemory();
