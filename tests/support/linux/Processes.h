// What the Linux tests look at in a process: its memory figures, descriptors, children and
// cgroups, and the bystander fixture.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

// A field of /proc/self/status in kB ("VmRSS", "VmSize", "RssAnon"); 0 when missing.
std::uint64_t StatusKilobytes(const std::string& field);
// The number of open descriptors.
int OpenDescriptorCount();
// The number of the process's memory mappings (lines of /proc/self/maps).
int MappingCount();
// Whether the process has a child, running or not yet reaped (reaps none).
bool HasChildProcess();
// A line "name value" of a kernel file such as memory.oom_control; 0 when missing.
std::uint64_t KeyedValue(const std::string& path, const std::string& name);

// Runs body in a forked process and returns its exit code, or 128 + the signal that ended it.
// An exception that leaves body exits with 100.
int RunInChildProcess(const std::function<int()>& body);
// The same in two steps: start it, and later wait for its exit code.
pid_t StartChildProcess(const std::function<int()>& body);
int WaitForChildProcess(pid_t pid);
// The first child of process pid, or 0 (from /proc/PID/task/PID/children).
pid_t FirstChildOf(pid_t pid);

// The address sanitizer reserves terabytes of address space, so address-space limits cannot be
// tried under it.
bool UnderAddressSanitizer();

// Writes text to a file; false when the kernel refuses it.
bool WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

// The free swap of the machine (SwapFree of /proc/meminfo), in bytes.
std::uint64_t SwapFreeBytes();

// Whether a memory case group may have its pages swapped out.
enum class Swap {
  kForbidden,  // no swap: at its limit the kernel must reclaim or kill (memory.swap.max 0 on v2,
               // memory.memsw.limit_in_bytes equal to the limit on v1)
  kAllowed,    // as much swap as the machine has
};

// A cgroup made for one test beside the process, in the first hierarchy that offers the
// controller; the directory is removed when the object goes (after its processes have ended).
// On v1 it is made below the process's own group. On v2 a group that holds processes cannot hand
// a controller to groups below it, so the process's own group (with whatever else is in it, such
// as ctest: all of it is the unit that runs the tests) first moves into a leaf group below it,
// memrelease-test-leaf, and the case groups are made beside that leaf: this works as root, in a
// systemd unit and in a user's scope whose manager has the controller delegated.
class TestCgroup {
 public:
  // "memory" or "pids"; swap applies to memory only. On failure, valid() is false and why()
  // tells the reason.
  explicit TestCgroup(const std::string& controller, Swap swap = Swap::kForbidden);
  ~TestCgroup();
  TestCgroup(const TestCgroup&) = delete;
  TestCgroup& operator=(const TestCgroup&) = delete;

  bool valid() const { return !path_.empty(); }
  const std::string& why() const { return why_; }
  bool unified() const { return unified_; }
  const std::string& path() const { return path_; }

  // Sets the memory limit (memory.max or memory.limit_in_bytes, and on v1 without swap
  // memory.memsw.limit_in_bytes to the same) or pids.max.
  bool SetLimit(const std::string& value);
  // Moves the calling process into the cgroup (to be called in a forked child).
  bool Enter() const;
  // The memory charged to the cgroup now (memory.current or memory.usage_in_bytes; memory.stat
  // lags behind by up to seconds).
  std::uint64_t UsageBytes() const;
  // How many processes the kernel has killed in the cgroup for want of memory.
  std::uint64_t OomKills() const;

 private:
  std::string controller_;
  std::string path_;
  std::string why_;
  bool unified_ = false;
  bool limitSwap_ = false;  // v1 only: memory.memsw.limit_in_bytes follows the limit
};

// Another program in a cgroup that holds touched memory until it is killed: the fixture program
// memrelease_bystander, which the fault scripts start as well. It is the file MEMRELEASE_BYSTANDER
// names, or else memrelease_bystander beside the test program, or else where the build tree puts
// it relative to the test program: the tests can be copied to another machine with it.
class Bystander {
 public:
  // Starts the fixture in cgroup holding megabytes of written memory; ready() when it holds them.
  Bystander(const TestCgroup& cgroup, std::uint64_t megabytes);
  ~Bystander();
  bool ready() const { return ready_; }
  // Still running (not killed).
  bool Alive() const;

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};
