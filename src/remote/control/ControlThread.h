// CControlThread: the thread of one remote-control run. It makes the communication object (which
// lives and dies on it), reports ready, waits for the starter's go, starts the object and runs its
// event loop until the object has shut down.
//
// Hand-shake with the starter (GUI thread): WaitReady(limit) returns once the object exists; the
// starter links the view to it and calls Go(). A starter that gives up (the limit passed) calls
// Abandon(): the thread then ends without starting anything, and the connection it was given was
// never touched (the communication object takes it over only in Start, after Go), so the starter
// gives it back to the session itself.
//
// Thread: the starter calls everything here from the GUI thread; the fields set before start() are
// read by the thread afterwards. communication() is valid from WaitReady's success until the
// thread has finished; the starter waits for isFinished() with its event loop running (the socket
// comes back by a blocking call to it) before wait() and destruction.
#pragma once

#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "remote/control/CommunicationWnd.h"

namespace orvane {

class CControlThread : public QThread {
  public:
    // `descriptor`, `pending`: the direct connection and the start of a packet read from it (mode
    // 1); -1 and nothing in relay mode.
    CControlThread(CommunicationSetup setup, int descriptor, std::vector<std::uint8_t> pending);
    ~CControlThread() override;

    // Tests: runs on the thread before it reports ready (a slow or stuck start).
    void SetBeforeReady(std::function<void()> hook) { beforeReady_ = std::move(hook); }

    // GUI thread. True once the communication object exists (within `limitMs`).
    bool WaitReady(int limitMs);
    // GUI thread, after WaitReady succeeded and the view was linked.
    void Go();
    // GUI thread, after WaitReady failed: the thread ends on its own without starting. False when
    // the thread became ready meanwhile (then Go() or a close is still due).
    bool Abandon();

    // GUI thread: waits for the end of the thread (QThread::wait), so that everything the thread
    // did is visible to the caller.
    void Join();

    // Valid between WaitReady's success and the end of the thread (null afterwards).
    CCommunicationWnd* communication() {
        std::lock_guard lock(lock_);
        return comm_;
    }

  protected:
    void run() override;

  private:
    CommunicationSetup setup_;
    int descriptor_;
    std::vector<std::uint8_t> pending_;
    std::function<void()> beforeReady_;

    std::mutex lock_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool go_ = false;
    bool abandoned_ = false;
    CCommunicationWnd* comm_ = nullptr;
};

}  // namespace orvane
