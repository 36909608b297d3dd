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
    id_ = startTimer(intervalMilliseconds);  // 0: no timer to be had
    return id_ != 0;
  }
  void Stop() noexcept override {
    if (id_ != 0) killTimer(id_);
    id_ = 0;
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() == id_) timer_.Tick();
  }

 private:
  TTimer& timer_;
  int id_ = 0;
};

}  // namespace

std::unique_ptr<TimerPeer> CreateTimerPeer(TTimer& timer) {
  return std::make_unique<QtTimerPeer>(timer);
}
