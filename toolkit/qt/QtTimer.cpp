// The Qt timer peer: a QObject timer whose events go to TTimer::Tick.
#include <QObject>
#include <QTimerEvent>
#include <memory>

#include "toolkit/Timer.h"

namespace {

// Qt's timers fire from the loop only when it is free and fire once for periods that fell due
// while it was busy, as the toolkit's timer must.
class QtTimerPeer : public QObject, public TimerPeer {
 public:
  explicit QtTimerPeer(TTimer& timer) : timer_(timer) {}
  ~QtTimerPeer() override { Stop(); }

  bool Start(int intervalMilliseconds) override {
    Stop();
    intervalMilliseconds_ = intervalMilliseconds;
    id_ = startTimer(intervalMilliseconds);  // 0: no timer to be had
    return id_ != 0;
  }
  void Stop() noexcept override {
    if (id_ != 0) killTimer(id_);
    id_ = 0;
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != id_) return;
    // Qt fires no timer again while its own event is being handled, and a failing tick's report
    // box runs inside that event: the labels must go on refreshing behind the box. So each tick
    // runs under a fresh timer of the same period, started now (the period's phase is the same).
    if (const int next = startTimer(intervalMilliseconds_); next != 0) {
      killTimer(id_);
      id_ = next;
    }
    timer_.Tick();
  }

 private:
  TTimer& timer_;
  int id_ = 0;
  int intervalMilliseconds_ = 0;
};

}  // namespace

std::unique_ptr<TimerPeer> CreateTimerPeer(TTimer& timer) {
  return std::make_unique<QtTimerPeer>(timer);
}
