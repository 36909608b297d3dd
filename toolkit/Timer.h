// TTimer: a periodic event, a component without a window.
#pragma once

#include <memory>

#include "toolkit/Component.h"
#include "toolkit/Peers.h"
#include "toolkit/Types.h"

class TApplication;

// Runs OnTimer every Interval milliseconds while Enabled, an Interval above 0 and an OnTimer are
// all given; a change of any of them restarts or stops it. Starting fails with EOutOfResources
// "Not enough timers available" when the system has no timer left.
class TTimer : public TComponent {
 public:
  // owner: the form the timer belongs to, whose application dispatches its ticks.
  explicit TTimer(TComponent& owner);
  ~TTimer() override;

  int Interval() const { return intervalMilliseconds_; }
  void SetInterval(int intervalMilliseconds);
  void SetEnabled(bool enabled);
  void SetOnTimer(TNotifyEvent handler);
  bool Running() const { return running_; }

  // Backend entry point: one period has passed. Runs OnTimer through the application's dispatch.
  void Tick() noexcept;

 private:
  void UpdateTimer();

  TApplication& application_;

  int intervalMilliseconds_ = 1000;
  bool enabled_ = true;
  bool running_ = false;
  TNotifyEvent onTimer_;
  std::unique_ptr<TimerPeer> peer_;
};
