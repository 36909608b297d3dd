// TForm1, the program's main window: ten components from its window description, two handlers.
#pragma once

#include <functional>

#include "memory/MemoryStatus.h"
#include "memory/ReleaseMemory.h"
#include "toolkit/Application.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Timer.h"

// What the window takes from the system. The defaults are the operating system's; a test hands
// in its own figures and blocks.
struct Unit1Services {
  std::function<PhysicalMemory()> queryPhysicalMemory;
  std::function<BlockSource&()> blockSource;
  std::function<char()> decimalSeparator;
};
Unit1Services SystemServices();

class TForm1 : public TForm {
 public:
  TTimer* Timer1 = nullptr;
  TStaticText* StaticText1 = nullptr;
  TStaticText* StaticText2 = nullptr;
  TStaticText* StaticText3 = nullptr;
  TStaticText* canuse = nullptr;
  TStaticText* total = nullptr;
  TStaticText* surplus = nullptr;
  TStaticText* StaticText4 = nullptr;
  TButton* Button1 = nullptr;
  TEdit* Edit1 = nullptr;

  // Builds the whole window from its description, hidden, with the timer running.
  explicit TForm1(TComponent& owner);
  TForm1(TComponent& owner, Unit1Services services);

  // Reads the memory figures once and rewrites total, canuse and surplus, in that order.
  void Timer1Timer(TObject* sender);
  // Reads the amount from Edit1 and runs the release action, reporting in Form1's caption.
  void Button1Click(TObject* sender);

 private:
  TControl* ControlNamed(const std::string& name) const;

  Unit1Services services_;
};

extern TForm1* Form1;

// The title bar text of the window description.
extern const char kForm1Caption[];
