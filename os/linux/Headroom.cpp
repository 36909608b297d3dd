// Reads the memory figures of the machine and of the process's memory cgroups, for the release.
#include "os/linux/Headroom.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "os/linux/Meminfo.h"
#include "os/linux/KernelFiles.h"

namespace {

// cgroup v1 shows "no limit" as the largest page count in bytes (9223372036854771712); v2 shows
// "max", read as kSaturatedBytes. Anything from 2^62 up is no limit on any machine that exists.
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool Contains(const std::vector<std::string_view>& items, std::string_view wanted) {
  return std::find(items.begin(), items.end(), wanted) != items.end();
}

// Mount points in mountinfo escape blanks and backslashes as \ooo (octal).
std::string Unescape(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && text.size() - i >= 4 && text[i + 1] >= '0' && text[i + 1] <= '3' &&
        text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      result.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                         (text[i + 3] - '0')));
      i += 3;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

struct CgroupMount {
  std::string root;        // the cgroup that the mount shows at its mount point
  std::string mountPoint;  // where it is mounted
};

// The directory of cgroupPath and of each ancestor visible through the mount, innermost first.
void AddDirectories(const CgroupMount& mount, std::string_view cgroupPath, bool unified,
                    std::vector<CgroupDirectory>& directories) {
  std::string_view root = mount.root;
  if (root == "/") root = "";
  if (cgroupPath.substr(0, root.size()) != root) return;
  std::string_view relative = cgroupPath.substr(root.size());
  if (!relative.empty() && relative.front() != '/') return;  // "/a" is not under "/ab"
  while (true) {
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    directories.push_back({mount.mountPoint + std::string(relative), unified});
    if (relative.empty()) return;
    relative = relative.substr(0, relative.rfind('/'));
  }
}

// Opens a file of a cgroup directory for reading, or -1.
int OpenIn(const std::string& directory, const char* name) {
  const std::string path = directory + "/" + name;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::string ReadText(const char* path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Reads a cgroup value through an open file.
bool ReadCgroupBytes(int fd, std::uint64_t& bytes) noexcept {
  char buffer[64];
  const std::ptrdiff_t length = ReadWholeFile(fd, buffer, sizeof buffer);
  return length > 0 &&
         ParseCgroupBytes(std::string_view(buffer, static_cast<std::size_t>(length)), bytes);
}

}  // namespace

std::vector<CgroupDirectory> CgroupDirectories(std::string_view controller,
                                               std::string_view procSelfCgroup,
                                               std::string_view mountinfo) {
  // /proc/self/cgroup: "hierarchy-id:controller,controller:/path"; v2 is "0::/path".
  bool haveLegacy = false, haveUnified = false;
  std::string_view legacyPath, unifiedPath;
  for (std::string_view line : Split(procSelfCgroup, '\n')) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      haveUnified = true;
      unifiedPath = path;
    } else if (Contains(Split(controllers, ','), controller)) {
      haveLegacy = true;
      legacyPath = path;
    }
  }

  // mountinfo: "id parent major:minor root mount-point options [optional...] - type source super".
  bool haveLegacyMount = false, haveUnifiedMount = false;
  CgroupMount legacyMount, unifiedMount;
  for (std::string_view line : Split(mountinfo, '\n')) {
    const std::vector<std::string_view> fields = Split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    const CgroupMount mount{Unescape(fields[3]), Unescape(fields[4])};
    if (type == "cgroup2" && !haveUnifiedMount) {
      haveUnifiedMount = true;
      unifiedMount = mount;
    } else if (type == "cgroup" && !haveLegacyMount && Contains(Split(dash[3], ','), controller)) {
      haveLegacyMount = true;
      legacyMount = mount;
    }
  }

  std::vector<CgroupDirectory> directories;
  if (haveLegacy && haveLegacyMount) AddDirectories(legacyMount, legacyPath, false, directories);
  if (haveUnified && haveUnifiedMount) AddDirectories(unifiedMount, unifiedPath, true, directories);
  return directories;
}

bool ParseCgroupBytes(std::string_view text, std::uint64_t& bytes) noexcept {
  if (text.substr(0, 3) == "max") {
    bytes = kSaturatedBytes;
    return true;
  }
  return ParseLeadingDecimal(text, bytes) != 0;
}

HeadroomProbe::HeadroomProbe() {
  const std::string cgroup = ReadText("/proc/self/cgroup");
  const std::string mountinfo = ReadText("/proc/self/mountinfo");
  Open("/proc/meminfo", CgroupDirectories("memory", cgroup, mountinfo));
}

HeadroomProbe::HeadroomProbe(const std::string& meminfoPath,
                             const std::vector<CgroupDirectory>& directories) {
  Open(meminfoPath, directories);
}

void HeadroomProbe::Open(const std::string& meminfoPath,
                         const std::vector<CgroupDirectory>& directories) {
  levels_.reserve(directories.size());
  meminfoFd_ = ::open(meminfoPath.c_str(), O_RDONLY | O_CLOEXEC);
  for (const CgroupDirectory& directory : directories) {
    Level level;
    level.limitFd =
        OpenIn(directory.path, directory.unified ? "memory.max" : "memory.limit_in_bytes");
    level.usageFd =
        OpenIn(directory.path, directory.unified ? "memory.current" : "memory.usage_in_bytes");
    if (level.limitFd >= 0 && level.usageFd >= 0) {
      level.unified = directory.unified;
      level.directory = directory.path;
      level.swapLimitFd = OpenIn(
          directory.path, directory.unified ? "memory.swap.max" : "memory.memsw.limit_in_bytes");
      level.swapUsageFd = OpenIn(directory.path, directory.unified ? "memory.swap.current"
                                                                   : "memory.memsw.usage_in_bytes");
      if (level.swapLimitFd < 0 || level.swapUsageFd < 0) {
        if (level.swapLimitFd >= 0) ::close(level.swapLimitFd);
        if (level.swapUsageFd >= 0) ::close(level.swapUsageFd);
        level.swapLimitFd = level.swapUsageFd = -1;
      }
      levels_.push_back(level);
    } else {
      // No memory controller at this level (v2 root, or not enabled): nothing to limit.
      if (level.limitFd >= 0) ::close(level.limitFd);
      if (level.usageFd >= 0) ::close(level.usageFd);
    }
    if (directory.unified) {
      const int groupFd = OpenIn(directory.path, "memory.oom.group");
      std::uint64_t group = 0;
      if (groupFd >= 0) {
        if (ReadCgroupBytes(groupFd, group) && group != 0) groupKill_ = true;
        ::close(groupFd);
      }
    }
  }
}

HeadroomProbe::~HeadroomProbe() {
  if (meminfoFd_ >= 0) ::close(meminfoFd_);
  for (const Level& level : levels_) {
    ::close(level.limitFd);
    ::close(level.usageFd);
    if (level.swapLimitFd >= 0) ::close(level.swapLimitFd);
    if (level.swapUsageFd >= 0) ::close(level.swapUsageFd);
  }
}

std::size_t HeadroomProbe::LevelsWithin(std::string_view directory) const {
  std::size_t count = 0;
  for (const Level& level : levels_) {
    const std::string_view path = level.directory;
    const bool within = path.substr(0, directory.size()) == directory &&
                        (path.size() == directory.size() || path[directory.size()] == '/');
    if (!within) break;
    ++count;
  }
  return count;
}

std::uint64_t HeadroomProbe::HeadroomBytes(const MovedUsage& moved) const noexcept {
  if (meminfoFd_ < 0) return 0;
  char buffer[8192];
  const std::ptrdiff_t length = ReadWholeFile(meminfoFd_, buffer, sizeof buffer);
  if (length <= 0) return 0;
  const MeminfoFigures figures =
      ParseMeminfo(std::string_view(buffer, static_cast<std::size_t>(length)));
  if (figures.totalBytes == 0) return 0;
  // A kill that takes the whole group would take this program along: keep twice as far away.
  const std::uint64_t reserveFactor = groupKill_ ? 2 : 1;
  // The least room below the cgroups' limits, and the swap that they let the process have: the
  // kernel swaps none of the process's pages out beyond that, whatever SwapFree says, so the
  // machine's free swap cannot make room for the release past it.
  std::uint64_t cgroupRoom = kSaturatedBytes;
  std::uint64_t swap = figures.swapFreeBytes;
  std::uint64_t movedMemory = 0, movedSwap = 0;
  if (moved.levels != 0) {
    if (!ReadCgroupBytes(moved.memoryFd, movedMemory)) return 0;
    if (moved.swapFd >= 0 && !ReadCgroupBytes(moved.swapFd, movedSwap)) return 0;
  }
  for (std::size_t index = 0; index < levels_.size(); ++index) {
    const Level& level = levels_[index];
    const bool addMoved = index < moved.levels;
    std::uint64_t limit = 0, usage = 0;
    if (!ReadCgroupBytes(level.limitFd, limit) || !ReadCgroupBytes(level.usageFd, usage)) return 0;
    if (addMoved) usage = SaturatingAdd(usage, movedMemory);
    if (limit < kNoLimit) {
      cgroupRoom = std::min(cgroupRoom, SaturatingSubtract(SaturatingSubtract(limit, usage),
                                                           reserveFactor * ReserveBytes(limit)));
    }
    if (level.swapLimitFd < 0) continue;
    if (!ReadCgroupBytes(level.swapLimitFd, limit) || !ReadCgroupBytes(level.swapUsageFd, usage)) {
      return 0;
    }
    if (addMoved) usage = SaturatingAdd(usage, movedSwap);  // the scope is a v2 group
    if (limit >= kNoLimit) continue;
    if (level.unified) {
      swap = std::min(swap, SaturatingSubtract(limit, usage));
    } else {
      // v1: memory and swap together, a limit like the memory one.
      cgroupRoom = std::min(cgroupRoom, SaturatingSubtract(SaturatingSubtract(limit, usage),
                                                           reserveFactor * ReserveBytes(limit)));
    }
  }
  // With swap, the release also leaves a tenth of the memory and the swap together. systemd-oomd
  // (on by default on Fedora and Ubuntu; Debian 12's package sets it up the same way, with
  // ManagedOOMSwap=kill on -.slice) kills the group using the most swap, the program's own with
  // whatever else runs in it, once more than 90 % of the memory and more than 90 % of the swap are
  // in use at the same time; while the available memory and the free swap add up to a tenth of
  // both, one of them is below its 90 %. Debian 13's package leaves -.slice at
  // ManagedOOMSwap=auto (no swap kill there), but the tenth stays wherever there is swap: whether
  // some unit above the program's group has the swap kill is known only to systemd (a drop-in or
  // an administrator's setting can add it at any time, and the program does not ask systemd's
  // bus), and what the rule costs where it is not needed is a tenth of a release's room.
  // And the kernel never lets all of the free swap be used: pages on their way out hold memory
  // and a swap slot at once.
  const std::uint64_t oomdLine =
      figures.swapTotalBytes == 0 ? 0
                                  : SaturatingAdd(figures.totalBytes, figures.swapTotalBytes) / 10;
  const std::uint64_t machineRoom =
      SaturatingSubtract(SaturatingAdd(figures.availableBytes, swap),
                         SaturatingAdd(reserveFactor * ReserveBytes(figures.totalBytes), oomdLine));
  return std::min(machineRoom, cgroupRoom);
}
