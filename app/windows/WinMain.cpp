// The Windows entry point: takes nothing from the command line and runs the shared start-up.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "app/Startup.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*showState*/) {
  // The program takes no command line; the show state reaches the application through the
  // process's start-up information.
  char name[] = "Memrelease";
  char* argv[] = {name, nullptr};
  int argc = 1;
  return RunMemrelease(argc, argv);
}
