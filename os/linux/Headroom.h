// How much more memory the process may take before the machine or its memory cgroup would have
// to kill a program to find it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory/ReleaseReserve.h"  // ReserveBytes

// A cgroup directory whose limits apply to the process.
struct CgroupDirectory {
  std::string path;  // e.g. "/sys/fs/cgroup/memory/user/1000"
  bool unified;      // cgroup v2 (memory.max, memory.current) or v1 (memory.limit_in_bytes, ...)
  bool operator==(const CgroupDirectory&) const = default;
};

// The process's cgroup directories in the v1 hierarchy of controller (such as "memory" or
// "pids") and in the v2 hierarchy, its own first and then each ancestor up to the root of the
// mounted hierarchy, from the texts of /proc/self/cgroup and /proc/self/mountinfo. A hierarchy
// that is not mounted, or whose mount does not contain the process's cgroup, gives nothing.
// Whether v2 hands the controller down to a directory is that directory's cgroup.controllers.
std::vector<CgroupDirectory> CgroupDirectories(std::string_view controller,
                                               std::string_view procSelfCgroup,
                                               std::string_view mountinfo);

// Reads the start of a cgroup value file: a decimal count of bytes, or "max" (no limit).
// False when the text is neither.
bool ParseCgroupBytes(std::string_view text, std::uint64_t& bytes) noexcept;

// The use of the release's child where it runs in a scope of its own beside the program's unit
// (os/linux/SystemdScope.h): its pages no longer count in the unit's groups, so the child adds
// them to the first levels figures of its probe, those of the unit and the groups inside it.
struct MovedUsage {
  int memoryFd = -1;  // the scope's memory.current
  int swapFd = -1;    // its memory.swap.current, -1 where the kernel keeps no account of swap
  std::size_t levels = 0;
};

// The files that tell how much memory is left, opened once (close-on-exec) so that a forked child
// can read them again and again without allocating. Closes them when destroyed.
class HeadroomProbe {
 public:
  // The process's own: /proc/meminfo and its memory cgroups. Throws std::bad_alloc when the
  // files cannot be listed (out of memory); a file that cannot be opened is left out, except
  // /proc/meminfo, without which the headroom reads 0.
  HeadroomProbe();
  // The given meminfo file and cgroup directories (used by the tests).
  HeadroomProbe(const std::string& meminfoPath, const std::vector<CgroupDirectory>& directories);
  ~HeadroomProbe();
  HeadroomProbe(const HeadroomProbe&) = delete;
  HeadroomProbe& operator=(const HeadroomProbe&) = delete;

  // The bytes the process may still take: the least of MemAvailable + the swap it may use and,
  // for each cgroup with a limit, limit - usage, each less its reserve. The swap it may use is
  // SwapFree, but no more than any of its cgroups lets it have (v2 memory.swap.max -
  // memory.swap.current: none where a scope has MemorySwapMax=0); on v1 a limit of memory and
  // swap together (memory.memsw) is one more limit. Where the machine has swap, the machine's
  // room also leaves a tenth of its memory and swap together, below which systemd-oomd kills.
  // 0 when a figure cannot be read. moved adds the use of a child in a scope of its own.
  // Async-signal-safe (pread and arithmetic only), so the touching child calls it.
  std::uint64_t HeadroomBytes(const MovedUsage& moved = {}) const noexcept;

  // How many of the levels, from the innermost, are directory or inside it.
  std::size_t LevelsWithin(std::string_view directory) const;

 private:
  struct Level {
    int limitFd = -1;
    int usageFd = -1;
    // v2: memory.swap.max and memory.swap.current; v1: memory.memsw.limit_in_bytes and
    // memory.memsw.usage_in_bytes. -1 where the kernel keeps no account of swap.
    int swapLimitFd = -1;
    int swapUsageFd = -1;
    bool unified = false;
    std::string directory;
  };
  void Open(const std::string& meminfoPath, const std::vector<CgroupDirectory>& directories);

  int meminfoFd_ = -1;
  std::vector<Level> levels_;
  // A kernel kill inside the process's cgroup would take the whole group with it (cgroup v2
  // memory.oom.group): the reserves are doubled then.
  bool groupKill_ = false;
};
