// WakeSignal: wakes the thread that owns it from any other thread. The owner thread (the one that
// makes it, which must run a Qt event loop) is woken through an event descriptor it watches and
// runs the handler there; wakes that come before the owner gets to run fold into one call, so the
// handler takes everything that is waiting (a queue swapped under its lock), not one item per wake.
//
// Threads: Wake from any thread (one write(2), no lock, no allocation; safe while the owner runs
// the handler). Everything else on the owner thread. Wakes must stop before the object is destroyed
// (the owner ends its other threads first); Stop() is for an owner that outlives its wakers' need.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace orvane {

class WakeSignal : public QObject {
  public:
    // Owner thread. `onWake` runs on it, from its event loop, outside any lock of this object.
    explicit WakeSignal(std::function<void()> onWake, QObject* parent = nullptr);
    ~WakeSignal() override;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread. A wake after Stop() is dropped. (Without a descriptor the constructor ends the program.)
    void Wake() const;
    // Owner thread: no further calls of the handler (wakes already sent included).
    void Stop();

  private:
    void Woken();

    std::function<void()> onWake_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orvane
