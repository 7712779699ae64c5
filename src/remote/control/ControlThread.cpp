#include "remote/control/ControlThread.h"

#include <chrono>

namespace orvane {

CControlThread::CControlThread(CommunicationSetup setup, int descriptor, std::vector<std::uint8_t> pending)
    : setup_(std::move(setup)), descriptor_(descriptor), pending_(std::move(pending)) {
    setObjectName(QStringLiteral("control"));
}

CControlThread::~CControlThread() {
    // The owner waits for the end; a thread that never ran has nothing to wait for.
    Join();
}

void CControlThread::Join() {
    wait();
    // Taking the lock the thread released last makes everything it did visible here, also to
    // ThreadSanitizer, which cannot see inside Qt's own wait.
    std::lock_guard lock(lock_);
}

bool CControlThread::WaitReady(int limitMs) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return ready_; });
}

void CControlThread::Go() {
    {
        std::lock_guard lock(lock_);
        go_ = true;
    }
    changed_.notify_all();
}

bool CControlThread::Abandon() {
    {
        std::lock_guard lock(lock_);
        if (ready_)
            return false;
        abandoned_ = true;
    }
    changed_.notify_all();
    return true;
}

void CControlThread::run() {
    auto comm = std::make_unique<CCommunicationWnd>(setup_);
    comm->SetOnEnded([this] { exit(0); });
    if (beforeReady_)
        beforeReady_();
    {
        std::unique_lock lock(lock_);
        if (abandoned_) {
            lock.unlock();
            comm.reset();
            std::lock_guard last(lock_);  // see Join
            return;
        }
        comm_ = comm.get();
        ready_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return go_; });
    }
    comm->Start(descriptor_, std::move(pending_));
    exec();
    {
        std::lock_guard lock(lock_);
        comm_ = nullptr;
    }
    comm.reset();
    std::lock_guard lock(lock_);  // the last thing the thread does (see Join)
}

}  // namespace orvane
