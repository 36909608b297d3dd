// The program's unit as systemd's manager tells it (sd-bus), and the release child's own scope.
#include "os/linux/SystemdScope.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "memory/ByteCounts.h"

namespace {

constexpr const char* kManager = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
// A manager under full-system emulation or heavy load answers in seconds, not milliseconds.
constexpr std::uint64_t kWaitMicroseconds = 60'000'000;

struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&error); }
};
struct Message {
  sd_bus_message* message = nullptr;
  ~Message() { sd_bus_message_unref(message); }
};
struct Slot {
  sd_bus_slot* slot = nullptr;
  ~Slot() { sd_bus_slot_unref(slot); }
};

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The v2 path of a process, from the "0::/path" line of /proc/PID/cgroup; "" without one.
std::string UnifiedPath(const std::string& procCgroup) {
  std::size_t start = 0;
  while (start < procCgroup.size()) {
    std::size_t end = procCgroup.find('\n', start);
    if (end == std::string::npos) end = procCgroup.size();
    const std::string_view line(procCgroup.data() + start, end - start);
    if (line.substr(0, 3) == "0::") return std::string(line.substr(3));
    start = end + 1;
  }
  return "";
}

sd_bus* ConnectTo(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

sd_bus* Connect(bool userManager) {
  sd_bus* bus = nullptr;
  if (!userManager) return sd_bus_open_system(&bus) >= 0 ? bus : nullptr;
  // The user manager's own socket first, in the runtime folder that logind makes for the user:
  // it answers whatever the session bus is (none without dbus-user-session, or one that has no
  // systemd behind it) and wherever XDG_RUNTIME_DIR points.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
    if ((bus = ConnectTo(std::string("unix:path=") + runtime + "/systemd/private"))) return bus;
  }
  if ((bus = ConnectTo("unix:path=/run/user/" + std::to_string(::getuid()) + "/systemd/private"))) {
    return bus;
  }
  return sd_bus_open_user(&bus) >= 0 ? bus : nullptr;
}

std::string StringProperty(sd_bus* bus, const std::string& path, const char* interface,
                           const char* member) {
  BusError error;
  char* value = nullptr;
  if (sd_bus_get_property_string(bus, kManager, path.c_str(), interface, member, &error.error,
                                 &value) < 0) {
    return "";
  }
  std::string text = value;
  std::free(value);
  return text;
}

// The object path of a unit, by a manager's method (GetUnitByPID "u", GetUnit "s").
template <typename Argument>
std::string UnitPath(sd_bus* bus, const char* method, const char* signature, Argument argument) {
  BusError error;
  Message reply;
  const char* path = nullptr;
  if (sd_bus_call_method(bus, kManager, kManagerPath, kManagerInterface, method, &error.error,
                         &reply.message, signature, argument) < 0 ||
      sd_bus_message_read(reply.message, "o", &path) < 0) {
    return "";
  }
  return path;
}

// The unit type's own interface, which holds OOMPolicy, Slice and ControlGroup.
const char* TypeInterface(std::string_view unit) {
  if (unit.size() > 6 && unit.substr(unit.size() - 6) == ".scope") {
    return "org.freedesktop.systemd1.Scope";
  }
  if (unit.size() > 8 && unit.substr(unit.size() - 8) == ".service") {
    return "org.freedesktop.systemd1.Service";
  }
  return "org.freedesktop.systemd1.Slice";
}

struct Asked {
  ReleaseUnitFacts facts;
  sd_bus* bus = nullptr;  // the program's manager, kept for the scope
  std::string unitPath;   // its object path
  std::vector<CgroupDirectory> directories;
};

Asked Ask() {
  Asked asked;
  if (sd_booted() <= 0) return asked;
  const std::string procCgroup = ReadText("/proc/self/cgroup");
  asked.directories = CgroupDirectories("memory", procCgroup, ReadText("/proc/self/mountinfo"));
  if (asked.directories.empty() || !asked.directories.front().unified) return asked;
  asked.facts.systemd = true;
  const std::string cgroup = UnifiedPath(procCgroup);
  const std::string manager = "/user@" + std::to_string(::getuid()) + ".service";
  const std::size_t at = cgroup.find(manager);
  asked.facts.userManager =
      at != std::string::npos &&
      (at + manager.size() == cgroup.size() || cgroup[at + manager.size()] == '/');
  asked.bus = Connect(asked.facts.userManager);
  if (asked.bus == nullptr) return asked;
  asked.unitPath = UnitPath(asked.bus, "GetUnitByPID", "u", static_cast<std::uint32_t>(::getpid()));
  if (asked.unitPath.empty()) return asked;
  const std::string unit = StringProperty(asked.bus, asked.unitPath, kUnitInterface, "Id");
  asked.facts.oomPolicy =
      StringProperty(asked.bus, asked.unitPath, TypeInterface(unit), "OOMPolicy");
  asked.facts.unit = unit;
  if (asked.facts.userManager) {
    if (sd_bus* system = Connect(false)) {
      const std::string path = UnitPath(system, "GetUnit", "s", manager.substr(1).c_str());
      if (!path.empty()) {
        asked.facts.managerOomPolicy =
            StringProperty(system, path, "org.freedesktop.systemd1.Service", "OOMPolicy");
      }
      sd_bus_unref(system);
    }
  }
  return asked;
}

// A cgroup file's bytes; kSaturatedBytes for "max" or a file that is not there.
std::uint64_t LevelFile(const std::string& directory, const char* name) {
  const std::string text = ReadText(directory + "/" + name);
  std::uint64_t bytes = kSaturatedBytes;
  if (!text.empty() && !ParseCgroupBytes(text, bytes)) bytes = kSaturatedBytes;
  return bytes;
}

std::uint64_t UseFile(const std::string& directory, const char* name) {
  const std::uint64_t bytes = LevelFile(directory, name);
  return bytes == kSaturatedBytes ? 0 : bytes;
}

struct JobEnd {
  std::string job;
  std::string result;
};

int OnJobRemoved(sd_bus_message* message, void* data, sd_bus_error*) {
  std::uint32_t id = 0;
  const char *job = nullptr, *unit = nullptr, *result = nullptr;
  if (sd_bus_message_read(message, "uoss", &id, &job, &unit, &result) >= 0) {
    static_cast<std::vector<JobEnd>*>(data)->push_back({job, result});
  }
  return 0;
}

// Appends one "(sv)" property of the transient unit.
template <typename Value>
bool Property(sd_bus_message* message, const char* name, const char* type, Value value) {
  return sd_bus_message_append(message, "(sv)", name, type, value) >= 0;
}

}  // namespace

ReleaseUnitFacts AskSystemdForReleaseUnit() {
  Asked asked = Ask();
  if (asked.bus != nullptr) sd_bus_unref(asked.bus);
  return asked.facts;
}

ReleaseScope::ReleaseScope(const HeadroomProbe& probe) {
  Asked asked = Ask();
  switch (PlaceReleaseChild(asked.facts)) {
    case ReleaseChildPlace::kInPlace:
      if (asked.bus != nullptr) sd_bus_unref(asked.bus);
      return;
    case ReleaseChildPlace::kNowhere:
      if (asked.bus != nullptr) sd_bus_unref(asked.bus);
      throw std::bad_alloc();
    case ReleaseChildPlace::kOwnScope:
      break;
  }
  bus_ = asked.bus;
  const char* interface = TypeInterface(asked.facts.unit);
  slice_ = StringProperty(bus_, asked.unitPath, interface, "Slice");
  const std::string unitCgroup = StringProperty(bus_, asked.unitPath, interface, "ControlGroup");
  // The mount's root is the last directory listed (the v2 tree's, innermost first).
  const std::string mountPoint = asked.directories.back().path;
  unitDirectory_ = mountPoint + unitCgroup;
  ownDirectory_ = asked.directories.front().path;
  const bool inUnit = ownDirectory_.compare(0, unitDirectory_.size(), unitDirectory_) == 0 &&
                      (ownDirectory_.size() == unitDirectory_.size() ||
                       ownDirectory_[unitDirectory_.size()] == '/');
  const std::size_t slash = unitCgroup.rfind('/');
  if (slice_.empty() || unitCgroup.empty() || !inUnit || slash == std::string::npos) {
    sd_bus_unref(bus_);
    throw std::bad_alloc();
  }
  static std::atomic<std::uint64_t> releases{0};
  name_ = ReleaseScopeName(static_cast<std::uint64_t>(::getpid()), ++releases);
  scopeCgroup_ = unitCgroup.substr(0, slash) + "/" + name_;
  memoryCurrentPath_ = mountPoint + scopeCgroup_ + "/memory.current";
  swapCurrentPath_ = mountPoint + scopeCgroup_ + "/memory.swap.current";
  levels_ = probe.LevelsWithin(unitDirectory_);
}

ReleaseScope::~ReleaseScope() {
  if (bus_ != nullptr) sd_bus_unref(bus_);
}

bool ReleaseScope::Adopt(pid_t child) {
  // The unit's limits and use now, at each level from the program's own group up to the unit's.
  std::vector<UnitLevelFigures> levels;
  for (std::string directory = ownDirectory_;; directory.erase(directory.rfind('/'))) {
    levels.push_back({LevelFile(directory, "memory.max"), LevelFile(directory, "memory.high"),
                      UseFile(directory, "memory.current"), LevelFile(directory, "memory.swap.max"),
                      UseFile(directory, "memory.swap.current")});
    if (directory.size() <= unitDirectory_.size()) break;
  }
  const ScopeLimits limits = ReleaseScopeLimits(levels);

  // The job's end is announced to the client that asked for it: listen before asking.
  std::vector<JobEnd> ends;
  Slot slot;
  if (sd_bus_match_signal(bus_, &slot.slot, kManager, kManagerPath, kManagerInterface,
                          "JobRemoved", OnJobRemoved, &ends) < 0) {
    return false;
  }
  // No OOMPolicy: systemd may stop the scope when the kernel kills the child, and there is no one
  // else in it to stop. (Setting it would fail on a systemd whose scopes have no such property.)
  Message call;
  const std::string description = "Memrelease: the release's child of process " +
                                  std::to_string(::getpid());
  bool built =
      sd_bus_message_new_method_call(bus_, &call.message, kManager, kManagerPath,
                                     kManagerInterface, "StartTransientUnit") >= 0 &&
      sd_bus_message_append(call.message, "ss", name_.c_str(), "fail") >= 0 &&
      sd_bus_message_open_container(call.message, 'a', "(sv)") >= 0 &&
      Property(call.message, "Description", "s", description.c_str()) &&
      Property(call.message, "Slice", "s", slice_.c_str()) &&
      Property(call.message, "CollectMode", "s", "inactive-or-failed") &&
      Property(call.message, "MemoryAccounting", "b", 1) &&
      sd_bus_message_append(call.message, "(sv)", "PIDs", "au", 1,
                            static_cast<std::uint32_t>(child)) >= 0;
  const std::pair<const char*, std::uint64_t> limited[] = {
      {"MemoryMax", limits.memoryMaxBytes},
      {"MemoryHigh", limits.memoryHighBytes},
      {"MemorySwapMax", limits.memorySwapMaxBytes}};
  for (const auto& [name, bytes] : limited) {
    if (bytes != kSaturatedBytes) built = built && Property(call.message, name, "t", bytes);
  }
  built = built && sd_bus_message_close_container(call.message) >= 0 &&
          sd_bus_message_append(call.message, "a(sa(sv))", 0) >= 0;
  if (!built) return false;
  BusError error;
  Message reply;
  const char* job = nullptr;
  if (sd_bus_call(bus_, call.message, kWaitMicroseconds, &error.error, &reply.message) < 0 ||
      sd_bus_message_read(reply.message, "o", &job) < 0) {
    return false;
  }
  const std::string jobPath = job;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::microseconds(kWaitMicroseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const JobEnd& end : ends) {
      if (end.job != jobPath) continue;
      // "done": the scope runs with the child in it; anything else: it could not be made.
      if (end.result != "done") return false;
      if (UnifiedPath(ReadText("/proc/" + std::to_string(child) + "/cgroup")) != scopeCgroup_) {
        return false;
      }
      return true;
    }
    const int processed = sd_bus_process(bus_, nullptr);
    if (processed < 0) return false;
    if (processed > 0) continue;
    if (sd_bus_wait(bus_, kWaitMicroseconds) <= 0) break;  // an error, or no word in time
  }
  return false;
}
