// Where the memory limits of the process are found, and how much of them a release may take.
#include "os/linux/Headroom.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/linux/Processes.h"

// How gtest shows a directory in a failure.
void PrintTo(const CgroupDirectory& directory, std::ostream* out) {
  *out << (directory.unified ? "v2 " : "v1 ") << directory.path;
}

namespace {

// The kernel files below give plain bytes: 104857600 is 100 MiB, 268435456 is 256 MiB, 536870912
// is 512 MiB and 1073741824 is 1 GiB. The expected values are written with these units so that the
// subtraction stays visible.
constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// The two kernel texts are passed in as strings, so a case can describe a system quite unlike the
// one the test runs on.
struct DirectoryCase {
  const char* name;
  const char* controller;
  const char* procSelfCgroup;
  const char* mountinfo;
  // Compared as a whole vector, so order counts: the process's own cgroup first, then its parents
  // up to the mount point, with a v1 hierarchy before the v2 tree. Empty means that no directory
  // may be reported.
  std::vector<CgroupDirectory> expected;
};

// The tmpfs line shares its path prefix with the real hierarchies and must not be taken for one;
// the cpu line is a v1 hierarchy without the memory controller and must be passed over too.
const char kHybridMounts[] =
    "25 1 0:22 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "30 25 0:27 / /sys/fs/cgroup/unified rw,relatime shared:9 - cgroup2 cgroup2 rw\n"
    "31 25 0:28 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "33 25 0:30 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n";

// A directory is the mount point plus what is left of the cgroup's path once the mount's root is
// taken off. In the container case /docker/abc less the root /docker/abc leaves nothing, so the
// mount point itself is the only level. /docker/abcdef must not match that root, since the
// comparison goes by whole path components. In the blank case, \040 is mountinfo's octal escape
// for a space and has to be decoded before the path can be opened.
const DirectoryCase kDirectoryCases[] = {
    {"v1 memory and a v2 tree without it, as on hybrid systems",
     "memory",
     "9:name=systemd:/\n4:memory:/process_api/4380\n1:cpu:/\n0::/\n",
     kHybridMounts,
     {{"/sys/fs/cgroup/memory/process_api/4380", false},
      {"/sys/fs/cgroup/memory/process_api", false},
      {"/sys/fs/cgroup/memory", false},
      {"/sys/fs/cgroup/unified", true}}},
    {"v2 only, nested scopes",
     "memory",
     "0::/user.slice/user-1000.slice/app.scope\n",
     "24 1 0:21 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n",
     {{"/sys/fs/cgroup/user.slice/user-1000.slice/app.scope", true},
      {"/sys/fs/cgroup/user.slice/user-1000.slice", true},
      {"/sys/fs/cgroup/user.slice", true},
      {"/sys/fs/cgroup", true}}},
    {"a container's mount shows its own cgroup as the root",
     "memory",
     "5:cpu,memory:/docker/abc\n",
     "40 35 0:40 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,cpu,memory\n",
     {{"/sys/fs/cgroup/memory", false}}},
    {"a cgroup outside the mounted part is not guessed at",
     "memory",
     "4:memory:/elsewhere/x\n",
     "40 35 0:40 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
     {}},
    {"a name that merely starts like the mount root is outside it",
     "memory",
     "4:memory:/docker/abcdef\n",
     "40 35 0:40 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
     {}},
    {"an escaped blank in the mount point",
     "memory",
     "0::/a\n",
     "24 1 0:21 / /mnt/cg\\040two rw - cgroup2 none rw\n",
     {{"/mnt/cg two/a", true}, {"/mnt/cg two", true}}},
    {"no memory hierarchy mounted",
     "memory",
     "4:memory:/x\n0::/y\n",
     "22 1 0:20 / /proc rw - proc proc rw\n",
     {}},
    {"memory listed by name only in another hierarchy's options does not count",
     "memory",
     "4:memory:/x\n",
     "31 25 0:28 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu,memory_recursiveprot\n",
     {}},
    {"another controller's v1 hierarchy, then v2",
     "pids",
     "9:name=systemd:/\n5:pids:/user.slice/u\n4:memory:/process_api/4380\n0::/\n",
     "25 1 0:22 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
     "30 25 0:27 / /sys/fs/cgroup/unified rw,relatime shared:9 - cgroup2 cgroup2 rw\n"
     "34 25 0:31 / /sys/fs/cgroup/pids rw,relatime - cgroup cgroup rw,pids\n"
     "33 25 0:30 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n",
     {{"/sys/fs/cgroup/pids/user.slice/u", false},
      {"/sys/fs/cgroup/pids/user.slice", false},
      {"/sys/fs/cgroup/pids", false},
      {"/sys/fs/cgroup/unified", true}}},
};

class CgroupDirectoriesTest : public testing::TestWithParam<DirectoryCase> {};

TEST_P(CgroupDirectoriesTest, ListsOwnCgroupThenAncestors) {
  const DirectoryCase& c = GetParam();
  EXPECT_EQ(CgroupDirectories(c.controller, c.procSelfCgroup, c.mountinfo), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CgroupDirectoriesTest, testing::ValuesIn(kDirectoryCases));

// What is found depends on the machine and may be nothing, so the test asks only that each
// reported path exists.
TEST(CgroupDirectories, FindsThisProcesssCgroupOnThisMachine) {
  const auto directories =
      CgroupDirectories("memory", ReadFile("/proc/self/cgroup"), ReadFile("/proc/self/mountinfo"));
  for (const CgroupDirectory& directory : directories) {
    // The word struct is needed here because the function stat has the same name as the type.
    struct stat info {};
    EXPECT_EQ(::stat(directory.path.c_str(), &info), 0) << directory.path;
  }
}

TEST(ParseCgroupBytes, ReadsCountsAndNoLimit) {
  struct Row {
    const char* text;
    bool ok;
    std::uint64_t bytes;
  };
  // "max" becomes UINT64_MAX, and a count too large for 64 bits ends there as well, so both act as
  // no limit. 9223372036854771712 is 2^63 - 4096, the figure v1 shows for no limit; it is read as
  // an ordinary number. Empty, negative and non-numeric texts are refused, which lets a caller
  // tell them from a limit of 0.
  const Row rows[] = {
      {"268435456\n", true, 268435456},
      {"max\n", true, UINT64_MAX},
      {"9223372036854771712\n", true, 9223372036854771712u},
      {"99999999999999999999999\n", true, UINT64_MAX},
      {"0", true, 0},
      {"", false, 0},
      {"-1\n", false, 0},
      {"abc\n", false, 0},
  };
  for (const Row& row : rows) {
    // No row expects 12345, so a parse that reports success without storing a value is caught.
    std::uint64_t bytes = 12345;
    EXPECT_EQ(ParseCgroupBytes(row.text, bytes), row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(bytes, row.bytes) << row.text;
    }
  }
}

// Fake kernel files in a directory of their own.
class FakeFiles {
 public:
  // mkdtemp writes the final name over the X's, so the template must be a writable array and not a
  // string literal.
  FakeFiles() {
    char name[] = "/tmp/memrelease-headroom-XXXXXX";
    root_ = ::mkdtemp(name);
  }
  // Takes the whole tree away. In the tests below the probe is declared after the FakeFiles, so it
  // is destroyed first and has closed its files by then.
  ~FakeFiles() { std::filesystem::remove_all(root_); }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  // Creates the parent directories first, so a test can name "slice/unit/memory.max" straight
  // away. A failed ASSERT leaves only this function; the test is marked failed but runs on.
  void Write(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    ASSERT_TRUE(WriteFile(Path(relative), text));
  }

 private:
  std::string root_;
};

// Takes bytes and writes kB, as the kernel does. SwapTotal is given the same figure as SwapFree,
// so the swap is wholly unused here; a case with swap in use has to bring its own text.
std::string Meminfo(std::uint64_t total, std::uint64_t available, std::uint64_t swapFree) {
  return "MemTotal:       " + std::to_string(total / 1024) +
         " kB\nMemFree:          100000 kB\nMemAvailable:   " + std::to_string(available / 1024) +
         " kB\nSwapTotal:      " + std::to_string(swapFree / 1024) +
         " kB\nSwapFree:       " + std::to_string(swapFree / 1024) + " kB\n";
}

// One cgroup directory as the kernel would show it. The texts are written to the files unchanged,
// so a row can also hold something unreadable.
struct Level {
  // Picks the v1 or v2 file names when the level is written out.
  bool unified;
  const char* limit;  // nullptr: no file (the controller is off there)
  // Must be set wherever limit is: the two files are written together, and a null here would be
  // turned into a std::string.
  const char* usage;
  const char* oomGroup;  // v2 only; nullptr: no file
  // v2 memory.swap.max and memory.swap.current, v1 memory.memsw.*; nullptr: no account of swap
  const char* swapLimit = nullptr;
  // Goes with swapLimit as usage goes with limit. On v1 both figures cover memory and swap
  // together, on v2 swap alone.
  const char* swapUsage = nullptr;
};

// With 4 GiB of memory and 2 GiB of swap: a tenth of both, which a release leaves where there is
// swap (at more than 90 % of each in use, systemd-oomd kills).
constexpr std::uint64_t kOomdLine = 6 * kGiB / 10;

// The expected values follow one reserve rule: 64 MiB plus a sixty-fourth of the total or limit
// concerned. That gives 64 + 384 = 448 MiB for a 24 GiB machine, 128 for 4 GiB, 80 for a 1 GiB
// limit and 68 for one of 256 MiB.
struct HeadroomCase {
  const char* name;
  const char* meminfo;  // nullptr: built from the three figures
  // Ignored when meminfo is set, which is why such rows hold zeros.
  std::uint64_t total, available, swapFree;
  std::vector<Level> levels;
  std::uint64_t expected;
};

// The result is the smallest room among the machine and its levels, never below 0. For "the
// tightest of several limits", the first level leaves 512 - 72 = 440 MiB, but the second has only
// about 70 MiB unused against a reserve of 80, so the answer is 0. For the ancestor's swap limit,
// 512 - 256 = 256 MiB of swap count instead of the machine's 2 GiB: 1024 + 256 - 128 - 614.4 gives
// about 538 MiB. A figure that cannot be read gives 0, while a missing limit file only drops that
// level.
const HeadroomCase kHeadroomCases[] = {
    {"the machine alone", nullptr, 24 * kGiB, 20 * kGiB, 0, {}, 20 * kGiB - 448 * kMiB},
    {"swap counts as room, less a tenth of the memory and the swap (systemd-oomd's line)",
     nullptr,
     4 * kGiB,
     1 * kGiB,
     2 * kGiB,
     {},
     3 * kGiB - 128 * kMiB - kOomdLine},
    {"with the swap in use, the line comes out of the available memory",
     "MemTotal: 4194304 kB\nMemAvailable: 1048576 kB\nSwapTotal: 2097152 kB\nSwapFree: 0 kB\n",
     0,
     0,
     0,
     {},
     1 * kGiB - 128 * kMiB - kOomdLine},
    {"less available than the reserve", nullptr, 4 * kGiB, 100 * kMiB, 0, {}, 0},
    {"a v1 limit below the machine's room",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{false, "268435456\n", "104857600\n", nullptr}},
     (256 - 100 - 68) * kMiB},
    {"v1's 'no limit' figure",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{false, "9223372036854771712\n", "104857600\n", nullptr}},
     20 * kGiB - 448 * kMiB},
    {"v2 max is no limit",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{true, "max\n", "104857600\n", "0\n"}},
     20 * kGiB - 448 * kMiB},
    {"an ancestor's limit applies too",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{true, "max\n", "1048576\n", "0\n"}, {true, "1073741824\n", "536870912\n", "0\n"}},
     (1024 - 512 - 80) * kMiB},
    {"the tightest of several limits",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{true, "536870912\n", "0\n", "0\n"}, {true, "1073741824\n", "1000000000\n", "0\n"}},
     0},
    {"a group kill doubles every reserve",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{true, "1073741824\n", "104857600\n", "0\n"}, {true, "max\n", "104857600\n", "1\n"}},
     (1024 - 100 - 2 * 80) * kMiB},
    {"usage above the limit",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{false, "104857600\n", "209715200\n", nullptr}},
     0},
    {"a level without the controller is left out",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{true, nullptr, nullptr, nullptr}},
     20 * kGiB - 448 * kMiB},
    {"an unreadable limit stops the release",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{false, "garbage\n", "0\n", nullptr}},
     0},
    {"a v2 group that may not swap leaves the machine's swap out",
     nullptr,
     4 * kGiB,
     1 * kGiB,
     2 * kGiB,
     {{true, "max\n", "104857600\n", "0\n", "0\n", "0\n"}},
     1 * kGiB - 128 * kMiB - kOomdLine},
    {"a v2 ancestor's swap limit, less its swap in use",
     nullptr,
     4 * kGiB,
     1 * kGiB,
     2 * kGiB,
     {{true, "max\n", "0\n", "0\n", "max\n", "0\n"},
      {true, "max\n", "0\n", "0\n", "536870912\n", "268435456\n"}},
     1 * kGiB + 256 * kMiB - 128 * kMiB - kOomdLine},
    {"v2 swap max is no limit",
     nullptr,
     4 * kGiB,
     1 * kGiB,
     2 * kGiB,
     {{true, "max\n", "0\n", "0\n", "max\n", "1048576\n"}},
     3 * kGiB - 128 * kMiB - kOomdLine},
    {"a v1 limit of memory and swap together",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     2 * kGiB,
     {{false, "9223372036854771712\n", "104857600\n", nullptr, "1073741824\n", "536870912\n"}},
     (1024 - 512 - 80) * kMiB},
    {"an unreadable swap limit stops the release",
     nullptr,
     24 * kGiB,
     20 * kGiB,
     0,
     {{true, "max\n", "0\n", "0\n", "garbage\n", "0\n"}},
     0},
    {"meminfo without MemTotal", "MemAvailable: 1000000 kB\n", 0, 0, 0, {}, 0},
    {"meminfo empty", "", 0, 0, 0, {}, 0},
};

class HeadroomProbeTest : public testing::TestWithParam<HeadroomCase> {};

// Writes each level of the case as a directory of fake files, hands the probe the list in the same
// order, and compares the room it finds.
TEST_P(HeadroomProbeTest, LeastRoomLessReserves) {
  const HeadroomCase& c = GetParam();
  FakeFiles files;
  files.Write("meminfo", c.meminfo != nullptr ? std::string(c.meminfo)
                                              : Meminfo(c.total, c.available, c.swapFree));
  std::vector<CgroupDirectory> directories;
  for (std::size_t i = 0; i < c.levels.size(); ++i) {
    const Level& level = c.levels[i];
    const std::string dir = "cgroup" + std::to_string(i);
    // Makes the directory exist even for a level that has no controller files.
    files.Write(dir + "/cgroup.procs", "");
    if (level.limit != nullptr) {
      files.Write(dir + (level.unified ? "/memory.max" : "/memory.limit_in_bytes"), level.limit);
      files.Write(dir + (level.unified ? "/memory.current" : "/memory.usage_in_bytes"),
                  level.usage);
    }
    // The flag counts wherever it is set: in the group kill case the parent has it, yet the
    // reserve under the child's 1 GiB limit grows from 80 to 160 MiB, leaving 764.
    if (level.oomGroup != nullptr) files.Write(dir + "/memory.oom.group", level.oomGroup);
    if (level.swapLimit != nullptr) {
      files.Write(dir + (level.unified ? "/memory.swap.max" : "/memory.memsw.limit_in_bytes"),
                  level.swapLimit);
      files.Write(dir + (level.unified ? "/memory.swap.current" : "/memory.memsw.usage_in_bytes"),
                  level.swapUsage);
    }
    directories.push_back({files.Path(dir), level.unified});
  }
  // Built only once the files are written, because the probe opens them when it is constructed.
  const HeadroomProbe probe(files.Path("meminfo"), directories);
  // The same comparison in MiB first, because a difference in bytes is hard to read in a failure;
  // the exact one follows.
  EXPECT_EQ(probe.HeadroomBytes() / kMiB, c.expected / kMiB) << c.name;
  EXPECT_EQ(probe.HeadroomBytes(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadroomProbeTest, testing::ValuesIn(kHeadroomCases));

// Without figures the answer is 0 and not "no limit", so a release is refused when nothing is
// known about the memory.
TEST(HeadroomProbe, MissingMeminfoLeavesNoRoom) {
  const HeadroomProbe probe("/nonexistent/meminfo", {});
  EXPECT_EQ(probe.HeadroomBytes(), 0u);
}

// The machine has far more room than the 1 GiB group, so the group decides both results: 1024 - 80
// = 944 MiB, then 512 - 80 = 432 once half the limit is in use. The same probe must see the second
// figure without being built again.
TEST(HeadroomProbe, SeesFiguresChangeThroughTheOpenFiles) {
  FakeFiles files;
  files.Write("meminfo", Meminfo(24 * kGiB, 20 * kGiB, 0));
  files.Write("cg/memory.limit_in_bytes", "1073741824\n");
  files.Write("cg/memory.usage_in_bytes", "0\n");
  const HeadroomProbe probe(files.Path("meminfo"), {{files.Path("cg"), false}});
  EXPECT_EQ(probe.HeadroomBytes(), (1024 - 80) * kMiB);
  files.Write("cg/memory.usage_in_bytes", "536870912\n");
  EXPECT_EQ(probe.HeadroomBytes(), (512 - 80) * kMiB);
}

// The release's child in a scope of its own beside the program's unit: its use counts in the
// unit's levels (the unit and a group inside it), whose own figures no longer hold it, and not
// again in the slice above, which holds both.
struct MovedCase {
  // Names the row in a failure message.
  const char* name;
  const char* unitLimit;
  const char* unitSwapLimit;
  const char* movedMemory;  // nullptr: the scope's file cannot be read
  const char* movedSwap;    // nullptr: no account of swap
  // Checked to the MiB only.
  std::uint64_t expected;
};

// The unit itself uses 200 MiB. In the first row 1024 - 200 - 500 - 80 leaves 244 MiB. In the
// second, 200 + 500 is already above the limit of 600, so nothing is left, though the unit's own
// figure looks well within it. In the third, the child's 256 MiB of swap halve the 512 allowed,
// and the machine's available memory plus the remaining 256 MiB decide.
const MovedCase kMovedCases[] = {
    {"the child's use counts in the unit", "1073741824\n", "max\n", "524288000\n", "0\n",
     (1024 - 200 - 500 - 80) * kMiB},
    {"the unit's limit lowered under the unit and the child together", "629145600\n", "max\n",
     "524288000\n", "0\n", 0},
    {"the child's swap counts against the unit's swap limit", "max\n", "536870912\n", "0\n",
     "268435456\n", 1 * kGiB + 256 * kMiB - 128 * kMiB - kOomdLine},
    {"an unreadable use of the scope stops the release", "1073741824\n", "max\n", nullptr,
     "0\n", 0},
};

class MovedUsageTest : public testing::TestWithParam<MovedCase> {};

TEST_P(MovedUsageTest, CountsInTheUnitsLevels) {
  const MovedCase& c = GetParam();
  FakeFiles files;
  files.Write("meminfo", Meminfo(4 * kGiB, 1 * kGiB, 2 * kGiB));
  // slice/unit/inner: the program's own group inside its unit; the slice holds the child too.
  const std::string levels[] = {"slice/unit/inner", "slice/unit", "slice"};
  for (const std::string& level : levels) {
    files.Write(level + "/memory.max", level == "slice/unit" ? c.unitLimit : "max\n");
    // The slice's 700 MiB are the unit's 200 plus the child's 500: its own figure holds the child
    // already, so adding the child there would count it twice.
    files.Write(level + "/memory.current", level == "slice" ? "734003200\n" : "209715200\n");
    files.Write(level + "/memory.swap.max", level == "slice/unit" ? c.unitSwapLimit : "max\n");
    files.Write(level + "/memory.swap.current", "0\n");
  }
  // With no file written, the open below fails and gives -1, which is how the last row makes the
  // scope's use unreadable.
  if (c.movedMemory != nullptr) files.Write("scope/memory.current", c.movedMemory);
  if (c.movedSwap != nullptr) files.Write("scope/memory.swap.current", c.movedSwap);
  std::vector<CgroupDirectory> directories;
  for (const std::string& level : levels) directories.push_back({files.Path(level), true});
  const HeadroomProbe probe(files.Path("meminfo"), directories);
  // Checked with ASSERT because the same 2 is passed on in MovedUsage. The directories run from
  // the innermost outwards, so the first two are slice/unit/inner and slice/unit, and the slice
  // stays out.
  ASSERT_EQ(probe.LevelsWithin(files.Path("slice/unit")), 2u);
  const std::string memory = files.Path("scope/memory.current");
  const std::string swap = files.Path("scope/memory.swap.current");
  MovedUsage moved{::open(memory.c_str(), O_RDONLY), ::open(swap.c_str(), O_RDONLY), 2};
  EXPECT_EQ(probe.HeadroomBytes(moved) / kMiB, c.expected / kMiB) << c.name;
  // The descriptors belong to the test, not to the probe, and one that failed to open must not be
  // closed.
  if (moved.memoryFd >= 0) ::close(moved.memoryFd);
  if (moved.swapFd >= 0) ::close(moved.swapFd);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedUsageTest, testing::ValuesIn(kMovedCases));

// Being inside a directory goes by whole path components: "a/b" is a prefix of the text "a/bc" but
// not its parent, so it holds 0 levels. The directory asked about counts as well, hence 2 for a/bc
// and 3 for a.
TEST(HeadroomProbe, LevelsWithinADirectoryStopAtItsEnd) {
  FakeFiles files;
  files.Write("meminfo", Meminfo(4 * kGiB, 1 * kGiB, 0));
  const std::string levels[] = {"a/bc/d", "a/bc", "a"};
  std::vector<CgroupDirectory> directories;
  for (const std::string& level : levels) {
    files.Write(level + "/memory.max", "max\n");
    files.Write(level + "/memory.current", "0\n");
    directories.push_back({files.Path(level), true});
  }
  const HeadroomProbe probe(files.Path("meminfo"), directories);
  EXPECT_EQ(probe.LevelsWithin(files.Path("a/bc")), 2u);
  EXPECT_EQ(probe.LevelsWithin(files.Path("a/b")), 0u) << "a/bc is not inside a/b";
  EXPECT_EQ(probe.LevelsWithin(files.Path("a")), 3u);
}

// The upper bound is strict because a reserve always comes off. The figures are live and read at
// two moments, so the reserve also has to absorb what other programs free in between. The lower
// bound needs a machine, and a cgroup, with more room than the reserves.
TEST(HeadroomProbe, OnThisMachineStaysWithinAvailablePlusSwap) {
  const HeadroomProbe probe;
  // meminfo counts in kB, the probe in bytes.
  const std::uint64_t room =
      (KeyedValue("/proc/meminfo", "MemAvailable:") + KeyedValue("/proc/meminfo", "SwapFree:")) *
      1024;
  const std::uint64_t headroom = probe.HeadroomBytes();
  EXPECT_GT(headroom, 0u);
  EXPECT_LT(headroom, room);
}

TEST(HeadroomProbe, ClosesItsFiles) {
  const int before = OpenDescriptorCount();
  { const HeadroomProbe probe; }
  // The inner braces have ended the probe's life by now, so a file it left open would show up as a
  // higher count.
  EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
