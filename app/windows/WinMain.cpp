// The Windows entry point: takes nothing from the command line and runs the shared start-up.
#include "app/Startup.h"
#include "os/windows/WindowsApi.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*showState*/) {
  // The program takes no command line; the show state reaches the application through the
  // process's start-up information.
  char name[] = "Memrelease";
  char* argv[] = {name, nullptr};
  int argc = 1;
  return RunMemrelease(argc, argv);
}
