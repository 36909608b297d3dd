// The program's start-up: the application object runs TForm1 as its main window.
#include "app/Startup.h"

#include "ui/Unit1.h"

int RunMemrelease(int& argc, char** argv) {
  TApplication application(argc, argv);
  return RunApplication(application, Form1);
}
