// The program's start-up, shared by every platform's entry point.
#pragma once

#include <utility>

#include "base/Exception.h"
#include "toolkit/Application.h"

// Initialise, create the main form into `reference`, run the loop. A failure before the loop
// (creating the form, showing it) is shown in the report box and ends the program: an Exception
// by its message, anything else as a box with no text. Returns the exit code, always 0.
template <class Form, class... Args>
int RunApplication(TApplication& application, Form*& reference, Args&&... args) noexcept {
  try {
    application.Initialize();
    application.CreateForm(reference, std::forward<Args>(args)...);
    application.Run();
  } catch (const Exception& failure) {
    application.ShowException(failure);
  } catch (...) {
    application.ShowException(Exception(""));
  }
  return 0;
}

// The program: the application object, Form1, the loop. Returns the exit code, always 0.
int RunMemrelease(int& argc, char** argv);
