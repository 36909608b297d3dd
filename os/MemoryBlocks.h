// The operating system's block source for the release action.
#pragma once

#include "memory/ReleaseMemory.h"

// Claims blocks straight from the system and gives their pages back at once on free. Refuses
// (std::bad_alloc, nothing claimed) a block that the machine cannot back without endangering
// other programs.
BlockSource& SystemBlockSource();
