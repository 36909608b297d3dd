// TApplication: start, loop, the one dispatch's report of failures, the title, settings changes.
#include "toolkit/Application.h"

#include <cassert>

#include "toolkit/ApplicationTitle.h"
#include "toolkit/ReportText.h"

TApplication* Application = nullptr;

TApplication& ApplicationOwning(TComponent& owner) {
  if (auto* form = dynamic_cast<TForm*>(&owner)) return form->Application();
  auto* application = dynamic_cast<TApplication*>(&owner);
  assert(application != nullptr && "a component belongs to a form or to the application");
  return *application;
}

TApplication::TApplication(int& argc, char** argv) {
  assert(Application == nullptr && "one TApplication per process");
  Application = this;
  peer_ = CreateApplicationPeer(*this, argc, argv);
}

TApplication::~TApplication() {
  // The forms go before the peer that runs their loop.
  mainForm_ = nullptr;
  DestroyComponents();
  peer_.reset();
  Application = nullptr;
}

void TApplication::FormCreated(std::unique_ptr<TForm> form) {
  TForm* const raw = Adopt(std::move(form));
  if (mainForm_ == nullptr) mainForm_ = raw;
}

void TApplication::Run() {
  if (mainForm_ != nullptr) {
    TWindowState state = mainForm_->WindowState();
    const TWindowState requested = peer_->StartupWindowState();
    if (requested != TWindowState::wsNormal) state = requested;
    mainForm_->SetWindowState(state);
    mainForm_->Show();
  }
  if (!terminated_) peer_->RunLoop();
}

void TApplication::Terminate() {
  terminated_ = true;
  peer_->Quit();
}

std::string TApplication::Title() const { return ApplicationTitle(peer_->ExecutableFileName()); }

void TApplication::SettingsChanged() noexcept {
  if (onSettingsChange_) Dispatch([this] { onSettingsChange_(this); });
}

void TApplication::HandleException(const Exception& failure) noexcept {
  // One box at a time: a failure while a report is open is dropped.
  if (reporting_) return;
  peer_->CancelMouseCapture();
  ShowException(failure);
}

void TApplication::HandleForeignException() noexcept {
  if (reporting_) return;
  try {
    HandleException(EExternalException(kForeignExceptionText));
  } catch (...) {
    // Not even the text could be made (no memory): nothing can be shown.
  }
}

void TApplication::ShowException(const Exception& failure) noexcept {
  if (reporting_) return;
  std::string title;
  std::string text;
  try {
    title = Title();
    text = WithFullStop(failure.Message());
  } catch (...) {
    return;  // no memory for the texts: nothing can be shown
  }
  reporting_ = true;
  peer_->ShowErrorBox(title, text);
  reporting_ = false;
}
