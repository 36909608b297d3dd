// TForm1: the window description as a table, applied in order, and the two event handlers.
#include "ui/Unit1.h"

#include <memory>
#include <string>
#include <variant>

#include "memory/TextToInteger.h"
#include "os/MemoryBlocks.h"
#include "os/PhysicalMemory.h"

TForm1* Form1 = nullptr;

const char kForm1Caption[] = "記憶體釋放程式 KWL 板(Linux 與 Windows 開放原始碼版)";

namespace {

// --- The window description ---

const TFont kFormFont{"MS Sans Serif", -11, clWindowText};
const TFont kLabelFont{"MS Sans Serif", -16, clLime};  // the colour is the row's

using MemberLabel = TStaticText* TForm1::*;
using MemberButton = TButton* TForm1::*;
using MemberEdit = TEdit* TForm1::*;
using MemberTimer = TTimer* TForm1::*;

enum class Event { None, Button1Click, Timer1Timer };

struct ComponentRow {
  const char* name;
  std::variant<MemberLabel, MemberButton, MemberEdit, MemberTimer> member;
  TRect bounds;
  const char* text;
  bool labelFont;  // the label font in `color`, or (false) the form font
  TColor color;
  int tabOrder;
  Event event;
  const char* labelFor;  // a label: the control it names for assistive technology
};

// In creation order. Places are relative to the client area, for 96 pixels per inch.
// clang-format off
const ComponentRow kComponents[] = {
    // name         member                {left, top, width, height} text               label font colour  tab event               names
    {"StaticText1", &TForm1::StaticText1, {8, 24, 100, 24},    "總記憶體大小",        true,  clLime,    0,  Event::None,         "total"},
    {"StaticText2", &TForm1::StaticText2, {8, 72, 116, 24},    "可用記憶體大小",      true,  clLime,    1,  Event::None,         "canuse"},
    {"StaticText3", &TForm1::StaticText3, {8, 120, 68, 24},    "剩餘比率",            true,  clLime,    2,  Event::None,         "surplus"},
    {"canuse",      &TForm1::canuse,      {168, 72, 56, 24},   "canuse",              true,  clYellow,  3,  Event::None,         nullptr},
    {"total",       &TForm1::total,       {168, 24, 84, 24},   "StaticText4",         true,  clYellow,  4,  Event::None,         nullptr},
    {"surplus",     &TForm1::surplus,     {168, 120, 84, 24},  "StaticText4",         true,  clYellow,  5,  Event::None,         nullptr},
    {"StaticText4", &TForm1::StaticText4, {8, 160, 158, 24},   "欲釋放之memory(MB)",  true,  clLime,    6,  Event::None,         "Edit1"},
    {"Button1",     &TForm1::Button1,     {296, 160, 75, 25},  "釋放",                false, clBtnFace, 7,  Event::Button1Click, nullptr},
    {"Edit1",       &TForm1::Edit1,       {168, 160, 121, 21}, "0",                   false, clWindow,  8,  Event::None,         nullptr},
    {"Timer1",      &TForm1::Timer1,      {},                  nullptr,               false, 0,         -1, Event::Timer1Timer,  nullptr},
};
// clang-format on

constexpr int kTimer1IntervalMilliseconds = 500;

// The caption of the form whose button started the release action, which reports in it.
class FormCaption : public CaptionSink {
 public:
  explicit FormCaption(TForm& form) : form_(form) {}
  std::string Caption() const override { return form_.Caption(); }
  void SetCaption(const std::string& caption) override { form_.SetCaption(caption); }

 private:
  TForm& form_;
};

}  // namespace

Unit1Services SystemServices() {
  return Unit1Services{
      .queryPhysicalMemory = [] { return QueryPhysicalMemory(); },
      .blockSource = []() -> BlockSource& { return SystemBlockSource(); },
      .decimalSeparator = [] { return Application->DecimalSeparator(); },
  };
}

TForm1::TForm1(TComponent& owner) : TForm1(owner, SystemServices()) {}

TForm1::TForm1(TComponent& owner, Unit1Services services)
    : TForm(owner), services_(std::move(services)) {
  SetName("Form1");
  SetBounds({288, 243, 401, 247});
  SetCaption(kForm1Caption);
  SetColor(clTeal);
  SetFont(kFormFont);

  for (const ComponentRow& row : kComponents) {
    auto applyControl = [&](TControl& control) {
      control.SetName(row.name);
      control.SetBounds(row.bounds);
      control.SetTabOrder(row.tabOrder);
      if (row.labelFont) {
        TFont font = kLabelFont;
        font.color = row.color;
        control.SetFont(font);
      } else {
        control.SetColor(row.color);
      }
    };
    if (const auto* label = std::get_if<MemberLabel>(&row.member)) {
      TStaticText* control = this->*(*label) = Adopt(std::make_unique<TStaticText>(*this));
      applyControl(*control);
      control->SetCaption(row.text);
    } else if (const auto* button = std::get_if<MemberButton>(&row.member)) {
      TButton* control = this->*(*button) = Adopt(std::make_unique<TButton>(*this));
      applyControl(*control);
      control->SetCaption(row.text);
      if (row.event == Event::Button1Click) {
        control->SetOnClick([this](TObject* sender) { Button1Click(sender); });
      }
    } else if (const auto* edit = std::get_if<MemberEdit>(&row.member)) {
      TEdit* control = this->*(*edit) = Adopt(std::make_unique<TEdit>(*this));
      applyControl(*control);
      control->SetText(row.text);
    } else if (const auto* timer = std::get_if<MemberTimer>(&row.member)) {
      TTimer* component = this->*(*timer) = Adopt(std::make_unique<TTimer>(*this));
      component->SetName(row.name);
      component->SetInterval(kTimer1IntervalMilliseconds);  // starts nothing: no handler yet
      if (row.event == Event::Timer1Timer) {
        // Binding the handler starts the timer, while the window is still being built.
        component->SetOnTimer([this](TObject* sender) { Timer1Timer(sender); });
      }
    }
  }
  // The labels name controls made after them: once all exist.
  for (const ComponentRow& row : kComponents) {
    if (row.labelFor == nullptr) continue;
    TStaticText* label = this->*std::get<MemberLabel>(row.member);
    label->SetLabelFor(ControlNamed(row.labelFor));
  }
  Loaded();
}

TControl* TForm1::ControlNamed(const std::string& name) const {
  for (TControl* control : TabList()) {
    if (control->Name() == name) return control;
  }
  return nullptr;
}

void TForm1::Timer1Timer(TObject* /*sender*/) {
  const MemoryStatusTexts texts =
      FormatMemoryStatus(services_.queryPhysicalMemory(), services_.decimalSeparator());
  total->SetCaption(texts.Total());
  canuse->SetCaption(texts.Available());
  surplus->SetCaption(texts.Share());  // may throw for a total of 0, after the two above
}

void TForm1::Button1Click(TObject* /*sender*/) {
  const std::string text = Edit1->Text();
  // Exactly one space, and nothing else, is taken as "no amount": the action ends quietly. Any
  // other text, blanks only or empty included, goes to the conversion and fails there loudly.
  if (text == " ") return;
  const std::int32_t amountMegabytes = TextToInteger(text);
  FormCaption caption(*this);
  ReleaseMemory(amountMegabytes, services_.blockSource(), caption);
}
