// What the OS tests look at in a process: its memory figures, descriptors, children and cgroups.
#include "tests/support/linux/Processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "os/linux/Headroom.h"

namespace {

// In a cross build, the emulator that runs the fixture program (the test process cannot exec a
// foreign binary itself): a program of the system, not of the build tree.
constexpr const char* kBystanderEmulator[] = {MEMRELEASE_BYSTANDER_EMULATOR nullptr};
constexpr const char* kBystanderName = "memrelease_bystander";
// Where the build puts the fixture, relative to the top of the build tree.
constexpr const char* kBystanderInBuildTree = "tests/support/memrelease_bystander";

// The cgroup v2 group that the process and the rest of its own group move into, so that the
// group above it may hand controllers down to the case groups beside it.
constexpr const char* kLeafName = "memrelease-test-leaf";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

bool Has(const std::vector<std::string>& items, const std::string& wanted) {
  for (const std::string& item : items) {
    if (item == wanted) return true;
  }
  return false;
}

int CountEntries(const char* directory) {
  DIR* dir = ::opendir(directory);
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
  }
  ::closedir(dir);
  return count - 1;  // the descriptor of the listing itself
}

// The process's own directory in the hierarchy that has controller (the program's own discovery),
// or "" with a reason.
std::string OwnCgroupDirectory(const std::string& controller, bool& unified, std::string& why) {
  const std::vector<CgroupDirectory> directories = CgroupDirectories(
      controller, ReadFile("/proc/self/cgroup"), ReadFile("/proc/self/mountinfo"));
  // Each hierarchy lists the process's own directory first: v1's, when the controller has one,
  // and otherwise v2's, when v2 hands the controller down to it.
  for (const CgroupDirectory& directory : directories) {
    std::string path = directory.path;
    // A test program that moved into the leaf group before (for this controller or another, or
    // an earlier test program started from the same group) makes its groups beside the leaf.
    const std::string leafSuffix = std::string("/") + kLeafName;
    if (directory.unified && path.size() > leafSuffix.size() &&
        path.compare(path.size() - leafSuffix.size(), leafSuffix.size(), leafSuffix) == 0) {
      path.erase(path.size() - leafSuffix.size());
    }
    if (!directory.unified || Has(Words(ReadFile(path + "/cgroup.controllers")), controller)) {
      unified = directory.unified;
      return path;
    }
    if (directory.unified) {
      why = "the " + controller + " controller does not reach " + path +
            " (its parent does not hand it down; under systemd, run the tests in a unit or scope "
            "with Delegate=yes)";
      return "";
    }
  }
  why = "no mounted cgroup hierarchy offers the " + controller + " controller";
  return "";
}

std::string ErrorText() { return std::strerror(errno); }

bool IsFile(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The fixture program (see Processes.h), or "" when none is found.
std::string BystanderPath() {
  if (const char* named = std::getenv("MEMRELEASE_BYSTANDER"); named != nullptr && *named != 0) {
    return named;
  }
  char exe[4096];
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return "";
  std::string directory(exe, static_cast<std::size_t>(length));
  directory.erase(directory.rfind('/') + 1);
  if (IsFile(directory + kBystanderName)) return directory + kBystanderName;
  // In the build tree the test program sits a few folders below the top (tests/os/linux/).
  for (int up = 0; up < 6 && directory.size() > 1; ++up) {
    if (IsFile(directory + kBystanderInBuildTree)) return directory + kBystanderInBuildTree;
    directory.pop_back();  // the trailing '/'
    directory.erase(directory.rfind('/') + 1);
  }
  return "";
}

// Makes base (a v2 group that the process sits in, or the one above its leaf) able to hand
// controller down to new groups below it: moves everything in base into base/<leaf> and enables
// the controller in base/cgroup.subtree_control. False with the reason in why.
bool PrepareUnifiedBase(const std::string& base, const std::string& controller, std::string& why) {
  if (Has(Words(ReadFile(base + "/cgroup.subtree_control")), controller)) return true;
  // The root group may hold processes and hand controllers down at once (it has no cgroup.type).
  if (IsFile(base + "/cgroup.type")) {
    const std::string leaf = base + "/" + kLeafName;
    if (::mkdir(leaf.c_str(), 0755) != 0 && errno != EEXIST) {
      why = "cannot make the leaf group " + leaf + ": " + ErrorText();
      return false;
    }
    // A process that was forked meanwhile is moved in the next round.
    for (int round = 0; round < 10; ++round) {
      const std::vector<std::string> pids = Words(ReadFile(base + "/cgroup.procs"));
      if (pids.empty()) break;
      for (const std::string& pid : pids) {
        // Another process may have ended meanwhile; this one must move.
        if (!WriteFile(leaf + "/cgroup.procs", pid) && pid == std::to_string(::getpid())) {
          why = "cannot move this process from " + base + " into " + leaf + ": " + ErrorText();
          return false;
        }
      }
    }
  }
  if (!WriteFile(base + "/cgroup.subtree_control", "+" + controller)) {
    why = "cannot enable the " + controller + " controller in " + base +
          "/cgroup.subtree_control: " + ErrorText();
    if (!Words(ReadFile(base + "/cgroup.procs")).empty()) {
      why += " (processes that could not be moved into " + std::string(kLeafName) + " remain)";
    }
    return false;
  }
  return true;
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

std::uint64_t StatusKilobytes(const std::string& field) {
  return KeyedValue("/proc/self/status", field + ":");
}

std::uint64_t KeyedValue(const std::string& path, const std::string& name) {
  for (const std::string& line : Lines(ReadFile(path))) {
    std::istringstream fields(line);
    std::string key;
    std::uint64_t value = 0;
    if (fields >> key >> value && key == name) return value;
  }
  return 0;
}

int OpenDescriptorCount() { return CountEntries("/proc/self/fd"); }

bool HasChildProcess() {
  siginfo_t info{};
  // WNOWAIT: look without reaping. ECHILD: no child at all, running or ended.
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

int MappingCount() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

int RunInChildProcess(const std::function<int()>& body) {
  return WaitForChildProcess(StartChildProcess(body));
}

pid_t StartChildProcess(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 100;
    try {
      code = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  return pid;
}

int WaitForChildProcess(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

pid_t FirstChildOf(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::istringstream children(ReadFile("/proc/" + id + "/task/" + id + "/children"));
  pid_t child = 0;
  return children >> child ? child : 0;
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

std::uint64_t SwapFreeBytes() { return KeyedValue("/proc/meminfo", "SwapFree:") * 1024; }

TestCgroup::TestCgroup(const std::string& controller, Swap swap) : controller_(controller) {
  const std::string own = OwnCgroupDirectory(controller, unified_, why_);
  if (own.empty()) return;
  if (unified_ && !PrepareUnifiedBase(own, controller, why_)) return;
  static int serial = 0;
  const std::string path =
      own + "/memrelease-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  if (::mkdir(path.c_str(), 0755) != 0) {
    why_ = "cannot make " + path + ": " + ErrorText();
    return;
  }
  const std::string limitFile = controller == "pids" ? "pids.max"
                                : unified_           ? "memory.max"
                                                     : "memory.limit_in_bytes";
  if (::access((path + "/" + limitFile).c_str(), W_OK) != 0) {
    ::rmdir(path.c_str());
    why_ = "the " + controller + " controller is not enabled below " + own + " (no writable " +
           limitFile + " in a group made there)";
    return;
  }
  if (controller == "memory") {
    // Where the machine has no swap, there is nothing to forbid.
    const bool machineSwaps = KeyedValue("/proc/meminfo", "SwapTotal:") != 0;
    const std::string swapFile =
        path + (unified_ ? "/memory.swap.max" : "/memory.memsw.limit_in_bytes");
    if (swap == Swap::kForbidden && machineSwaps && !IsFile(swapFile)) {
      ::rmdir(path.c_str());
      why_ = "the machine swaps and a memory group cannot be kept out of swap here (no " +
             swapFile.substr(path.size() + 1) + ": swap accounting is off)";
      return;
    }
    if (unified_ && IsFile(swapFile) &&
        !WriteFile(swapFile, swap == Swap::kForbidden ? "0" : "max")) {
      why_ = "cannot set " + swapFile + ": " + ErrorText();
      ::rmdir(path.c_str());
      return;
    }
    limitSwap_ = !unified_ && swap == Swap::kForbidden && IsFile(swapFile);
  }
  path_ = path;
}

TestCgroup::~TestCgroup() {
  if (path_.empty()) return;
  // The kernel lets go of a cgroup a moment after its last process has been reaped.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::rmdir(path_.c_str()) == 0 || errno == ENOENT) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "could not remove %s: %s\n", path_.c_str(), std::strerror(errno));
}

bool TestCgroup::SetLimit(const std::string& value) {
  const std::string file = controller_ == "pids" ? "pids.max"
                           : unified_            ? "memory.max"
                                                 : "memory.limit_in_bytes";
  if (!limitSwap_) return WriteFile(path_ + "/" + file, value);
  // v1 keeps memory.memsw.limit_in_bytes (memory and swap together) at or above the memory
  // limit: raised first when the limit goes up, lowered after it when it goes down.
  const std::string both = path_ + "/memory.memsw.limit_in_bytes";
  if (WriteFile(both, value)) return WriteFile(path_ + "/" + file, value);
  return WriteFile(path_ + "/" + file, value) && WriteFile(both, value);
}

bool TestCgroup::Enter() const {
  return WriteFile(path_ + "/cgroup.procs", std::to_string(::getpid()));
}

std::uint64_t TestCgroup::UsageBytes() const {
  std::istringstream value(
      ReadFile(path_ + (unified_ ? "/memory.current" : "/memory.usage_in_bytes")));
  std::uint64_t bytes = 0;
  value >> bytes;
  return bytes;
}

std::uint64_t TestCgroup::OomKills() const {
  return unified_ ? KeyedValue(path_ + "/memory.events", "oom_kill")
                  : KeyedValue(path_ + "/memory.oom_control", "oom_kill");
}

Bystander::Bystander(const TestCgroup& cgroup, std::uint64_t megabytes) {
  // The fixture program prints "ready <pid>" once its pages are written; its output comes here.
  int ready[2];
  if (::pipe(ready) != 0) return;
  const std::string size = std::to_string(megabytes);
  const std::string program = BystanderPath();
  if (program.empty()) {
    std::fprintf(stderr,
                 "%s not found beside the test program nor in its build tree; "
                 "name it in MEMRELEASE_BYSTANDER\n",
                 kBystanderName);
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // kept across exec: it dies with the test
    if (!cgroup.Enter() || ::dup2(ready[1], STDOUT_FILENO) < 0) ::_exit(1);
    std::vector<char*> arguments;
    for (const char* argument : kBystanderEmulator) {
      if (argument != nullptr) arguments.push_back(const_cast<char*>(argument));
    }
    arguments.push_back(const_cast<char*>(program.c_str()));
    arguments.push_back(const_cast<char*>(size.c_str()));
    arguments.push_back(nullptr);
    ::execvp(arguments[0], arguments.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  char text[32] = {};
  std::size_t length = 0;
  while (pid_ > 0 && length < sizeof text - 1) {
    const ssize_t got = ::read(ready[0], text + length, sizeof text - 1 - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
    if (std::memchr(text, '\n', length) != nullptr) break;
  }
  ready_ = std::strncmp(text, "ready ", 6) == 0;
  ::close(ready[0]);
}

Bystander::~Bystander() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool Bystander::Alive() const {
  siginfo_t info{};
  info.si_pid = 0;
  // Looks without reaping: si_pid stays 0 while the process runs.
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}
