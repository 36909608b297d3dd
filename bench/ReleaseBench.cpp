// Times the release action as a whole (claim, touch, free) against a plain touch loop and two
// stress tools, in rounds whose order rotates, and the cost of the fork it runs in.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "memory/ReleaseMemory.h"
#include "os/MemoryBlocks.h"
#include "os/linux/ChildTouch.h"
#include "os/linux/Headroom.h"
#include "tests/support/CaptionRecorder.h"

// Times several ways of claiming and touching a given number of megabytes and prints medians with
// their ranges. The options give rounds and sizes, MethodsToCompare builds the list of methods,
// and Compare times that list at one size after another. The list's order carries meaning: entry 0
// is the release being judged and entry 1 the plain loop that speed-ups are measured against. The
// outside tools run as processes of their own, so their times include starting and ending. The
// costs that do not depend on size are measured last.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The loop a program would write without help: map, one volatile store per page, unmap.
bool PlainLoop(std::uint64_t megabytes) {
  const std::size_t bytes = static_cast<std::size_t>(megabytes * kBytesPerMegabyte);
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return false;
  // The stores are volatile because nothing reads the memory back; the compiler could otherwise
  // drop the loop and leave the pages untouched.
  volatile std::byte* page = static_cast<std::byte*>(data);
  // Private anonymous memory gets its physical pages on first write, so one byte in each step of
  // kPageBytes is enough.
  for (std::size_t offset = 0; offset < bytes; offset += kPageBytes) page[offset] = std::byte{0};
  ::munmap(data, bytes);
  return true;
}

// The program's own release, with a recorder taking the captions. Running out of memory becomes
// false, so that Compare can report it and go on; other exceptions pass through.
bool Ours(std::uint64_t megabytes) {
  CaptionRecorder caption;
  try {
    ReleaseMemory(static_cast<std::int32_t>(megabytes), SystemBlockSource(), caption);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Our block source and child, with a chosen pair of speed hints.
bool OursWith(std::uint64_t megabytes, TouchOptions options) {
  BlockSource& source = SystemBlockSource();
  try {
    // The claim stands outside the inner try: if it throws, there is no block to free. Once it
    // succeeds, the block is freed on both ways out, below after a normal touch or in the inner
    // catch before the exception travels on.
    const Block block = source.Claim(megabytes * kBytesPerMegabyte);
    try {
      const HeadroomProbe probe;
      TouchInChildProcess(block, probe, options);
    } catch (...) {
      source.Free(block);
      throw;
    }
    source.Free(block);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Starts a program found through PATH and waits for it. True only for a normal exit with status 0;
// a failed start, a death by signal or another status gives false.
bool Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers borrow the strings in `arguments`, which outlive the spawn. The cast is there
  // because posix_spawnp wants char*, and the list must end in a null pointer.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opens /dev/null as the child's standard output and error, so that its messages stay out of the
  // printed tables.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  // Waits again when a signal interrupts the call, so that `status` is read only once the child
  // has ended.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `command -v` is built into the shell, so it has to go through sh; it exits with a nonzero status
// when the tool is not found.
bool Available(const char* tool) { return Run({"sh", "-c", std::string("command -v ") + tool}); }

struct Method {
  std::string name;
  std::function<bool(std::uint64_t)> run;
};

// Sorts its own copy, so the caller's order of rounds survives. The list must not be empty. {3, 1,
// 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `scale` turns the stored values into the printed unit: times are kept in seconds and take 1000
// for ms, so 0.0123 prints as 12.30, while speed-ups take 1.
void PrintRow(const char* label, const std::string& name, const std::vector<double>& values,
              const char* unit, double scale) {
  std::printf("%-8s %-24s %10.2f %s   (%.2f - %.2f)\n", label, name.c_str(), Median(values) * scale,
              unit, *std::min_element(values.begin(), values.end()) * scale,
              *std::max_element(values.begin(), values.end()) * scale);
}

// fork + _exit + waitpid of this process, with `residentMegabytes` of its own memory written,
// as a stand-in for the size of the program that forks.
double ForkSeconds(std::uint64_t residentMegabytes) {
  const std::size_t bytes = static_cast<std::size_t>(residentMegabytes * kBytesPerMegabyte);
  void* resident = nullptr;
  if (bytes != 0) {
    resident = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Writing makes the pages resident and gives fork page-table entries to copy; a bare mapping
    // would add next to nothing to its cost.
    std::memset(resident, 1, bytes);
  }
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  // _exit skips the flushing of stdio buffers, which the child has inherited; a plain exit could
  // print the parent's pending output a second time.
  if (pid == 0) ::_exit(0);
  while (::waitpid(pid, nullptr, 0) < 0) {
  }
  const double seconds = SecondsSince(start);
  if (bytes != 0) ::munmap(resident, bytes);
  return seconds;
}

// Runs every method at one size for `rounds` rounds and prints the times and the speed-ups over
// the plain loop (methods[1]); returns the median speed-up of methods[0]. With `again`, each
// method runs once untimed right before its timed run.
double Compare(const std::vector<Method>& methods, std::uint64_t megabytes, int rounds,
               bool again) {
  const std::size_t plain = 1;
  const std::size_t count = methods.size();
  std::vector<std::vector<double>> seconds(count), speedUps(count);
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> times(count, 0);
    for (std::size_t k = 0; k < count; ++k) {
      // With three methods, round 0 runs 0, 1, 2; round 1 rotates to 1, 2, 0 and reverses that
      // order's positions to run 1, 0, 2; round 2 runs 2, 0, 1. Times are stored under m, not k,
      // so the tables do not depend on the order.
      const std::size_t shifted = (k + static_cast<std::size_t>(round)) % count;
      const std::size_t m = round % 2 ? count - 1 - shifted : shifted;
      if (again) methods[m].run(megabytes);
      const Clock::time_point start = Clock::now();
      const bool ok = methods[m].run(megabytes);
      times[m] = SecondsSince(start);
      // A failed run is announced but not removed: its time still enters the medians, and every
      // list keeps one entry per round.
      if (!ok) {
        std::printf("!! %s failed at %llu MB\n", methods[m].name.c_str(),
                    static_cast<unsigned long long>(megabytes));
      }
      seconds[m].push_back(times[m]);
    }
    // Has to wait for the end of the round, because the plain loop may run last. Dividing within
    // one round keeps slow drifts of the machine out of the ratio: 80 ms against 8 ms gives 10.
    for (std::size_t m = 0; m < count; ++m) speedUps[m].push_back(times[plain] / times[m]);
  }
  for (std::size_t m = 0; m < count; ++m) {
    PrintRow("  time", methods[m].name, seconds[m], "ms", 1000);
  }
  for (std::size_t m = 0; m < count; ++m) {
    if (m != plain) PrintRow("  speedup", methods[m].name, speedUps[m], "x ", 1);
  }
  return Median(speedUps[0]);
}

struct Options {
  int rounds = 5;
  std::vector<std::uint64_t> sizes = {64, 512, 2047};
  bool variants = true;
};

// False on a word it does not know.
bool ParseOptions(int argc, char** argv, Options& options) {
  // An option that needs a value but stands last matches no branch and is refused like an unknown
  // word. The ++i inside a branch consumes the value.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--rounds" && i + 1 < argc) {
      options.rounds = std::atoi(argv[++i]);
    } else if (argument == "--sizes" && i + 1 < argc) {
      // Replaces the default sizes instead of adding to them. strtok cuts the argument in place,
      // so "64,512" becomes 64 and 512, and empty items between commas are skipped.
      options.sizes.clear();
      for (char* item = std::strtok(argv[++i], ","); item; item = std::strtok(nullptr, ",")) {
        options.sizes.push_back(std::strtoull(item, nullptr, 10));
      }
    } else if (argument == "--no-variants") {
      options.variants = false;
    } else {
      return false;
    }
  }
  return true;
}

// Ours and the plain loop first (the speed-up is against the plain loop), then our variants and
// the tools that do the same job, where installed.
std::vector<Method> MethodsToCompare(bool variants) {
  std::vector<Method> methods = {
      {"ours (ReleaseMemory)", Ours},
      {"plain loop", PlainLoop},
  };
  // The variants show what each speed hint contributes: the first two leave one of them on, the
  // last turns both off.
  if (variants) {
    methods.push_back({"ours, 4K pages+populate", [](std::uint64_t mb) {
                         return OursWith(mb, TouchOptions{false, true});
                       }});
    methods.push_back({"ours, huge pages only", [](std::uint64_t mb) {
                         return OursWith(mb, TouchOptions{true, false});
                       }});
    methods.push_back({"ours, no hints", [](std::uint64_t mb) {
                         return OursWith(mb, TouchOptions{false, false});
                       }});
  }
  if (Available("memhog")) {
    methods.push_back({"memhog", [](std::uint64_t mb) {
                         return Run({"memhog", std::to_string(mb) + "M"});
                       }});
  } else {
    std::printf("memhog not found (package numactl): left out\n");
  }
  if (Available("stress-ng")) {
    methods.push_back({"stress-ng --vm", [](std::uint64_t mb) {
                         // One worker and a single operation make the tool end by itself, which
                         // matters because Run waits for its exit.
                         return Run({"stress-ng", "--vm", "1", "--vm-bytes",
                                     std::to_string(mb) + "M", "--vm-keep", "--vm-method",
                                     "write64", "--vm-madvise", "normal", "--vm-ops", "1"});
                       }});
  } else {
    std::printf("stress-ng not found: left out\n");
  }
  return methods;
}

void CompareAtEachSize(const std::vector<Method>& methods, const Options& options) {
  std::printf(
      "release action, %d rounds; times in ms, median (min - max)\n"
      "order: rotated by one each round, and reversed every other round so that each method\n"
      "follows different ones; speed-up = plain loop's time / method's time in the same round\n\n",
      options.rounds);
  for (const std::uint64_t megabytes : options.sizes) {
    std::printf("%llu MB\n", static_cast<unsigned long long>(megabytes));
    const double ours = Compare(methods, megabytes, options.rounds, false);
    // The goals: ten times the plain loop's speed at 64 and 512 MB, three times at 2047 MB.
    const double goal = megabytes == 2047 ? 3 : (megabytes == 64 || megabytes == 512) ? 10 : 0;
    if (goal > 0) {
      std::printf("  goal: ours >= %.0fx the plain loop: %.1fx, %s\n", goal, ours,
                  ours >= goal ? "met" : "MISSED");
    }
    std::printf("\n");
  }
  if (options.variants) {
    std::printf(
        "the same, each method run twice in a row and the second run timed (memory the machine\n"
        "has just given back is faster to get again on some virtual machines)\n\n");
    // Just the release and the plain loop, still at the indexes 0 and 1 that Compare relies on.
    const std::vector<Method> pair(methods.begin(), methods.begin() + 2);
    for (const std::uint64_t megabytes : options.sizes) {
      std::printf("%llu MB, second run\n", static_cast<unsigned long long>(megabytes));
      Compare(pair, megabytes, options.rounds, true);
      std::printf("\n");
    }
  }
}

// What every release pays whatever its size: the touching child's start and end.
void MeasureFixedCosts(int rounds) {
  // Small and large forks alternate within one loop, so both meet the same state of the machine.
  // At least ten rounds are taken, even when fewer were asked for.
  std::vector<double> forkSmall, forkLarge;
  for (int round = 0; round < std::max(rounds, 10); ++round) {
    forkSmall.push_back(ForkSeconds(0));
    forkLarge.push_back(ForkSeconds(64));
  }
  std::printf("fork + exit + wait (the child that every release starts)\n");
  PrintRow("  time", "this process", forkSmall, "ms", 1000);
  PrintRow("  time", "with 64 MiB resident", forkLarge, "ms", 1000);
  std::vector<double> tiny;
  for (int round = 0; round < std::max(rounds, 10); ++round) {
    const Clock::time_point start = Clock::now();
    // At 1 MB there is little memory to touch, so the time is mostly the fixed cost.
    Ours(1);
    tiny.push_back(SecondsSince(start));
  }
  PrintRow("  time", "ours, 1 MB release", tiny, "ms", 1000);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--rounds N] [--sizes 64,512,2047] [--no-variants]\n", argv[0]);
    return 2;
  }
  // The method list is built before the call begins, so notes about tools left out appear above
  // the tables. A missed goal is only printed and leaves the exit code at 0.
  CompareAtEachSize(MethodsToCompare(options.variants), options);
  MeasureFixedCosts(options.rounds);
  return 0;
}
