// Test-only: the cgroup directories of this process as the program finds them (CgroupDirectories),
// for the shell scripts that make cgroups below their own (tests/support/cgroup.sh), so that they
// keep no second copy of the discovery. Run from a script, the tool is in the script's cgroup.
//   memrelease_cgroups CONTROLLER   prints "1 DIR" (the v1 hierarchy of CONTROLLER) and "2 DIR"
//                                   (the unified one), own directory first, then each ancestor
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "os/linux/Headroom.h"

namespace {

bool ReadAll(const char* path, std::string& text) {
  std::ifstream file(path);
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad() && file.is_open();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CONTROLLER\n", argv[0]);
    return 2;
  }
  std::string cgroup, mountinfo;
  if (!ReadAll("/proc/self/cgroup", cgroup) || !ReadAll("/proc/self/mountinfo", mountinfo)) {
    std::perror("/proc/self");
    return 1;
  }
  for (const CgroupDirectory& directory : CgroupDirectories(argv[1], cgroup, mountinfo)) {
    std::printf("%d %s\n", directory.unified ? 2 : 1, directory.path.c_str());
  }
  return 0;
}
