// TForm1: its window description as a table, applied in order, and the two event handlers.
#include "ui/Unit1.h"

#include <memory>
#include <string>
#include <variant>

#include "memory/TextToInteger.h"
#include "os/Locale.h"
#include "os/MemoryBlocks.h"
#include "os/PhysicalMemory.h"

TForm1* Form1 = nullptr;

const char kForm1Caption[] = "記憶體釋放程式 KWL 板(Linux 與 Windows 開放原始碼版)";

namespace {

// In creation order, which is the tab order. Places are relative to the client area, for 96
// pixels per inch.
// clang-format off
const Form1Component kComponents[] = {
    // name         member                {left, top, width, height} text               label colour  names
    {"StaticText1", &TForm1::StaticText1, {8, 24, 100, 24},    "總記憶體大小",        clLime,       "total"},
    {"StaticText2", &TForm1::StaticText2, {8, 72, 116, 24},    "可用記憶體大小",      clLime,       "canuse"},
    {"StaticText3", &TForm1::StaticText3, {8, 120, 68, 24},    "剩餘比率",            clLime,       "surplus"},
    {"canuse",      &TForm1::canuse,      {168, 72, 56, 24},   "canuse",              clYellow,     nullptr},
    {"total",       &TForm1::total,       {168, 24, 84, 24},   "StaticText4",         clYellow,     nullptr},
    {"surplus",     &TForm1::surplus,     {168, 120, 84, 24},  "StaticText4",         clYellow,     nullptr},
    {"StaticText4", &TForm1::StaticText4, {8, 160, 158, 24},   "欲釋放之memory(MB)",  clLime,       "Edit1"},
    {"Button1",     &TForm1::Button1,     {296, 160, 75, 25},  "釋放",                0,            nullptr},
    {"Edit1",       &TForm1::Edit1,       {168, 160, 121, 21}, "0",                   0,            nullptr},
};
// clang-format on

// The Latin texts of the labels and their widths in "MS Sans Serif" at the labels' em of 16
// pixels: each label's designed width is its text's plus 4 (the Chinese characters of
// "欲釋放之memory(MB)" are an em wide each). A stand-in face keeps within them.
const RasterWidth kRasterWidths[] = {{"canuse", 52}, {"StaticText4", 80}, {"memory(MB)", 90}};

// The window's place and outer size on the screen, for 96 pixels per inch.
const Form1Description kForm1{
    .bounds = {288, 243, 401, 247},
    .caption = kForm1Caption,
    .color = clTeal,
    .font = {"MS Sans Serif", -11, clWindowText},
    .labelFont = {"MS Sans Serif", -16, 0},
    .rasterWidths = {.em = 16, .texts = kRasterWidths},
    .timerIntervalMilliseconds = 500,
    .components = kComponents,
};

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

TFont Form1Component::Font() const {
  if (!IsLabel()) return kForm1.font;
  TFont font = kForm1.labelFont;
  font.color = labelColor;
  return font;
}

const Form1Description& Form1Window() { return kForm1; }

Unit1Services SystemServices() {
  return Unit1Services{
      .queryPhysicalMemory = [] { return QueryPhysicalMemory(); },
      .blockSource = []() -> BlockSource& { return SystemBlockSource(); },
      .decimalSeparator = [] { return UserDecimalSeparator(); },
  };
}

TForm1::TForm1(TComponent& owner) : TForm1(owner, SystemServices()) {}

TForm1::TForm1(TComponent& owner, Unit1Services services)
    : TForm(owner),
      services_(std::move(services)),
      decimalSeparator_(services_.decimalSeparator()) {
  SetName("Form1");
  SetBounds(kForm1.bounds);
  SetCaption(kForm1.caption);
  SetColor(kForm1.color);
  SetRasterTextWidths(kForm1.rasterWidths);
  SetFont(kForm1.font);

  using Label = Form1Component::Label;
  using Button = Form1Component::Button;
  using Edit = Form1Component::Edit;
  for (const Form1Component& row : kComponents) {
    if (const auto* label = std::get_if<Label>(&row.member)) {
      TStaticText* control = this->*(*label) = Adopt(std::make_unique<TStaticText>(*this));
      control->SetName(row.name);
      control->SetBounds(row.bounds);
      control->SetFont(row.Font());
      control->SetCaption(row.text);
    } else if (const auto* button = std::get_if<Button>(&row.member)) {
      TButton* control = this->*(*button) = Adopt(std::make_unique<TButton>(*this));
      control->SetName(row.name);
      control->SetBounds(row.bounds);
      control->SetCaption(row.text);
    } else if (const auto* edit = std::get_if<Edit>(&row.member)) {
      TEdit* control = this->*(*edit) = Adopt(std::make_unique<TEdit>(*this));
      control->SetName(row.name);
      control->SetBounds(row.bounds);
      control->SetText(row.text);
    }
  }
  Button1->SetOnClick([this](TObject* sender) { Button1Click(sender); });
  Timer1 = Adopt(std::make_unique<TTimer>(*this));
  Timer1->SetName("Timer1");
  Timer1->SetInterval(kForm1.timerIntervalMilliseconds);  // starts nothing: no handler yet
  // Binding the handler starts the timer, while the window is still being built.
  Timer1->SetOnTimer([this](TObject* sender) { Timer1Timer(sender); });
  // The labels name controls made after them: once all exist.
  for (const Form1Component& row : kComponents) {
    if (row.labelFor == nullptr) continue;
    TStaticText* label = this->*std::get<Label>(row.member);
    label->SetLabelFor(ControlNamed(row.labelFor));
  }
  Loaded();
  // Bound last: a construction that fails leaves no handler behind that points at this form.
  Application().SetOnSettingsChange(
      [this](TObject* /*sender*/) { decimalSeparator_ = services_.decimalSeparator(); });
}

TForm1::~TForm1() { Application().SetOnSettingsChange({}); }

TControl* TForm1::ControlNamed(const std::string& name) const {
  for (TControl* control : TabList()) {
    if (control->Name() == name) return control;
  }
  return nullptr;
}

void TForm1::Timer1Timer(TObject* /*sender*/) {
  const MemoryStatusTexts texts =
      FormatMemoryStatus(services_.queryPhysicalMemory(), decimalSeparator_);
  total->SetCaption(texts.Total());
  canuse->SetCaption(texts.Available());
  surplus->SetCaption(texts.Share());  // may throw for a total of 0, after the two above
}

bool IsNoAmount(const std::string& text) { return text == " "; }

void TForm1::Button1Click(TObject* /*sender*/) {
  const std::string text = Edit1->Text();
  if (IsNoAmount(text)) return;  // quietly; a text that is no number fails loudly below
  const std::int32_t amountMegabytes = TextToInteger(text);
  FormCaption caption(*this);
  ReleaseMemory(amountMegabytes, services_.blockSource(), caption);
}
