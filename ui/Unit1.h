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

// Whether a text of the edit box is taken as "no amount", which ends a click quietly: exactly one
// space. Any other text, blanks only or empty included, goes to the conversion.
bool IsNoAmount(const std::string& text);

// The title bar text of the window description.
extern const char kForm1Caption[];

// --- The window description, as data: TForm1 builds its controls from it, and the window tests
// of every backend take their expected places, texts, fonts and colours from it. What a class
// already says (a button's and an edit box's colours, which controls Tab reaches) and what the
// order of the rows says (the tab order) is not written again. ---

// One control: which member of TForm1 it is (and so its class), where it stands and what it
// shows. The rows are in creation order, which is the tab order.
struct Form1Component {
  using Label = TStaticText* TForm1::*;
  using Button = TButton* TForm1::*;
  using Edit = TEdit* TForm1::*;

  const char* name;
  std::variant<Label, Button, Edit> member;
  TRect bounds;          // relative to the client area, for 96 pixels per inch
  const char* text;      // caption or text
  TColor labelColor;     // a label's text colour; a button or an edit box has its class's colours
  const char* labelFor;  // a label: the control it names for assistive technology

  bool IsLabel() const { return std::holds_alternative<Label>(member); }
  // The font the control shows its text in: the label font in the label's colour, or the form
  // font.
  TFont Font() const;
};

struct Form1Description {
  TRect bounds;  // screen place and outer size, frame included
  const char* caption;
  TColor color;                   // the client area's ground, which the labels share
  TFont font;                     // the form font
  TFont labelFont;                // the labels' font, in black: each label's colour is its row's
  RasterWidths rasterWidths;      // the Latin texts' widths in the labels' raster face
  int timerIntervalMilliseconds;  // Timer1's, made after the controls
  std::span<const Form1Component> components;  // the controls, in creation and tab order
};

// The one description of the main window.
const Form1Description& Form1Window();
