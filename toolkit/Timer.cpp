// TTimer: starts and stops its peer as its settings change; ticks go through the dispatch.
#include "toolkit/Timer.h"

#include <cassert>

#include "base/Exception.h"
#include "toolkit/Application.h"
#include "toolkit/ReportText.h"

TTimer::TTimer(TComponent& owner)
    : application_(ApplicationOwning(owner)), peer_(CreateTimerPeer(*this)) {}

TTimer::~TTimer() { peer_->Stop(); }

void TTimer::SetInterval(int intervalMilliseconds) {
  if (intervalMilliseconds == intervalMilliseconds_) return;
  intervalMilliseconds_ = intervalMilliseconds;
  UpdateTimer();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

// Unlike the other setters this has no equality test, since std::function values cannot be
// compared, so setting even the same handler restarts the period.
void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  peer_->Stop();
  // Cleared before Start, so that a throw leaves Running() false while the new setting stays
  // stored.
  running_ = false;
  if (enabled_ && intervalMilliseconds_ > 0 && onTimer_) {
    if (!peer_->Start(intervalMilliseconds_)) throw EOutOfResources(kNoTimerText);
    running_ = true;
  }
}

void TTimer::Tick() noexcept {
  // Drops a tick that still arrives after UpdateTimer has stopped the peer.
  if (!running_) return;
  application_.Dispatch([this] {
    if (onTimer_) onTimer_(this);
  });
}
