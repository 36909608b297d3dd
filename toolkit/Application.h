// TApplication: the one application object, its event loop and its one dispatch of events.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "base/Exception.h"
#include "toolkit/Component.h"
#include "toolkit/Form.h"
#include "toolkit/Peers.h"

// One per process; Application points to it while it exists.
//
// Every event (tick, click, key) runs its handler through Dispatch, the one place that catches
// what leaves a handler: an Exception is reported by its message, anything else by the text
// "External exception EEFFACE" (never its own description). The report is a modal box titled
// with the application title, showing the message after the full-stop rule. A failure while a
// report is open is dropped: one box at a time, so a failure that repeats on every tick does not
// pile boxes up.
class TApplication : public TComponent {
 public:
  // The backend may take its standard options out of argc/argv.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  void Initialize() {}
  // Allocates the form, sets `reference` before its constructor runs, constructs it with the
  // application as owner (and any further arguments); on failure sets `reference` back to null
  // and rethrows. The first form becomes the main form.
  template <class Form, class... Args>
  void CreateForm(Form*& reference, Args&&... args);
  // Shows the main form (in the window state the desktop asked for) and runs the event loop
  // until Terminate.
  void Run();
  // Ends the event loop once control is back in it.
  void Terminate();
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const { return mainForm_; }
  // The executable's name by the title rule: "Memrelease.exe" -> "Memrelease".
  std::string Title() const;

  // Runs when the user's settings (the locale) changed, inside the dispatch.
  void SetOnSettingsChange(TNotifyEvent handler) { onSettingsChange_ = std::move(handler); }
  // Backend entry point: the user's settings changed.
  void SettingsChanged() noexcept;

  // Runs handler; whatever leaves it is reported (see above) and does not leave Dispatch.
  template <class Handler>
  void Dispatch(Handler&& handler) noexcept {
    try {
      std::forward<Handler>(handler)();
    } catch (const Exception& failure) {
      HandleException(failure);
    } catch (...) {
      HandleForeignException();
    }
  }
  void HandleException(const Exception& failure) noexcept;
  void HandleForeignException() noexcept;
  // The report box itself: title, message after the full-stop rule, stop icon, OK.
  void ShowException(const Exception& failure) noexcept;

  ApplicationPeer& Peer() const { return *peer_; }

 private:
  void FormCreated(std::unique_ptr<TForm> form);

  std::unique_ptr<ApplicationPeer> peer_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool reporting_ = false;
  TNotifyEvent onSettingsChange_;
};

extern TApplication* Application;

// The application that a component's owner belongs to: the owner itself, or the form's.
TApplication& ApplicationOwning(TComponent& owner);

template <class Form, class... Args>
void TApplication::CreateForm(Form*& reference, Args&&... args) {
  static_assert(std::is_base_of_v<TForm, Form>, "CreateForm makes forms");
  void* const storage = ::operator new(sizeof(Form));
  // Set before construction, so that code the constructor runs already finds the form.
  reference = static_cast<Form*>(storage);
  Form* form = nullptr;
  try {
    form = ::new (storage) Form(*this, std::forward<Args>(args)...);
  } catch (...) {
    reference = nullptr;
    ::operator delete(storage);
    throw;
  }
  try {
    FormCreated(std::unique_ptr<TForm>(form));
  } catch (...) {
    reference = nullptr;  // FormCreated destroyed the form
    throw;
  }
}
