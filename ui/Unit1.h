// TForm1, the program's main window: ten components from its window description, two handlers.
#pragma once

#include <functional>
#include <span>
#include <variant>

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
  // The user locale's decimal separator: read when the window is built and again whenever the
  // application reports a change of the user's settings.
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
  ~TForm1() override;

  // Reads the memory figures once and rewrites total, canuse and surplus, in that order.
  void Timer1Timer(TObject* sender);
  // Reads the amount from Edit1 and runs the release action, reporting in Form1's caption.
  void Button1Click(TObject* sender);

 private:
  TControl* ControlNamed(const std::string& name) const;

  Unit1Services services_;
  char decimalSeparator_;
};

extern TForm1* Form1;

// The title bar text of the window description.
extern const char kForm1Caption[];

// --- The window description, as data: TForm1 is built from it, and the window tests of every
// backend take their expected places, texts, fonts, colours and tab order from it. ---

enum class Form1Event { None, Button1Click, Timer1Timer };

// One component: which member of TForm1 it is (and so its class), where it stands, what it
// shows and how it is reached.
struct Form1Component {
  using Label = TStaticText* TForm1::*;
  using Button = TButton* TForm1::*;
  using Edit = TEdit* TForm1::*;
  using Timer = TTimer* TForm1::*;

  const char* name;
  std::variant<Label, Button, Edit, Timer> member;
  TRect bounds;      // relative to the client area, for 96 pixels per inch; none for the timer
  const char* text;  // caption or text; null for the timer
  bool labelFont;    // the label font in `color`, or (false) the form font
  TColor color;      // a label's text colour, or a control's background
  int tabOrder;      // -1: not a control
  bool tabStop;      // whether Tab reaches it (a property of the class, stated for the reader)
  Form1Event event;
  const char* labelFor;  // a label: the control it names for assistive technology

  bool IsLabel() const { return std::holds_alternative<Label>(member); }
  bool IsControl() const { return tabOrder >= 0; }
  // The font the component shows its text in.
  TFont Font() const;
};

struct Form1Description {
  TRect bounds;  // screen place and outer size, frame included
  const char* caption;
  TColor color;               // the client area's ground, which the labels share
  TFont font;                 // the form font
  TFont labelFont;            // the labels' font, in black: each label's colour is its row's
  RasterWidths rasterWidths;  // the Latin texts' widths in the labels' raster face
  int timerIntervalMilliseconds;
  std::span<const Form1Component> components;  // in creation order
};

// The one description of the main window.
const Form1Description& Form1Window();
