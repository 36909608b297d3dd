// Times the running program on an X display: start to window mapped, its memory (PSS) once
// settled, and the CPU time it takes while idle. Usage:
//   program_bench PROGRAM [--rounds N] [--settle SECONDS] [--idle SECONDS]
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts the program and waits until it maps a top-level window; returns the seconds from just
// before the fork to the map, or -1. `pid` receives the running program's process id.
double StartUntilMapped(Display* display, const char* program, pid_t& pid) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);  // drop whatever came before
  const Clock::time_point start = Clock::now();
  pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const Clock::time_point deadline = start + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // Without a window manager the program's top-level window is a child of the root.
      if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        XSelectInput(display, root, NoEventMask);
        return seconds;
      }
    }
    pollfd wait{ConnectionNumber(display), POLLIN, 0};
    ::poll(&wait, 1, 100);
  }
  XSelectInput(display, root, NoEventMask);
  return -1;
}

void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Proportional set size in kB, from /proc/PID/smaps_rollup.
std::uint64_t PssKilobytes(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::string key;
    std::uint64_t value = 0;
    if (fields >> key >> value && key == "Pss:") return value;
  }
  return 0;
}

// User + system CPU seconds so far, from /proc/PID/stat.
double CpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t name = text.rfind(')');  // the command name may hold blanks
  if (name == std::string::npos) return -1;
  std::istringstream fields(text.substr(name + 2));
  std::vector<std::string> field;
  for (std::string item; fields >> item;) field.push_back(item);
  if (field.size() < 13) return -1;
  // Fields 14 and 15 of the line (utime, stime) are 11 and 12 after the name.
  const double ticks = std::stod(field[11]) + std::stod(field[12]);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Start to window mapped, over fresh starts of the program.
void MeasureStartup(Display* display, const char* program, int rounds) {
  std::vector<double> startup;
  for (int round = 0; round < rounds; ++round) {
    pid_t pid = 0;
    const double seconds = StartUntilMapped(display, program, pid);
    Stop(pid);
    if (seconds < 0) {
      std::printf("!! round %d: no window within 20 s\n", round + 1);
      continue;
    }
    startup.push_back(seconds * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (startup.empty()) return;
  const double median = Median(startup);
  std::printf(
      "start to window mapped: %.1f ms median (%.1f - %.1f) over %zu rounds; "
      "goal <= 250 ms: %s\n",
      median, *std::min_element(startup.begin(), startup.end()),
      *std::max_element(startup.begin(), startup.end()), startup.size(),
      median <= 250 ? "met" : "MISSED");
}

// Memory (PSS) after settle seconds and CPU over the idle seconds after that. False when the
// window did not come.
bool MeasureIdle(Display* display, const char* program, double settle, double idle) {
  pid_t pid = 0;
  if (StartUntilMapped(display, program, pid) < 0) {
    std::printf("!! no window for the idle run\n");
    Stop(pid);
    return false;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const double pss = static_cast<double>(PssKilobytes(pid)) / 1024;
  const double cpuBefore = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(idle));
  const double cpu = CpuSeconds(pid) - cpuBefore;
  const double pssAfter = static_cast<double>(PssKilobytes(pid)) / 1024;
  Stop(pid);
  std::printf("PSS after %.0f s: %.1f MiB (%.1f MiB after %.0f s more); goal <= 30 MiB: %s\n",
              settle, pss, pssAfter, idle, pss <= 30 ? "met" : "MISSED");
  std::printf("CPU while idle, %.0f s to %.0f s after start: %.3f s; goal <= 0.15 s per 60 s: %s\n",
              settle, settle + idle, cpu, cpu * 60 / idle <= 0.15 ? "met" : "MISSED");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [--rounds N] [--settle S] [--idle S]\n", argv[0]);
    return 2;
  }
  const char* program = argv[1];
  int rounds = 5;
  double settle = 10, idle = 60;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (option == "--settle") settle = std::atof(argv[i + 1]);
    if (option == "--idle") idle = std::atof(argv[i + 1]);
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the X display (DISPLAY=%s)\n", std::getenv("DISPLAY"));
    return 1;
  }
  MeasureStartup(display, program, rounds);
  const bool idleMeasured = MeasureIdle(display, program, settle, idle);
  XCloseDisplay(display);
  return idleMeasured ? 0 : 1;
}
