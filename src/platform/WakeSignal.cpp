#include "platform/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QThread>
#include <cstdint>

#include "util/Checks.h"

namespace orvane {

WakeSignal::WakeSignal(std::function<void()> onWake, QObject* parent)
    : QObject(parent), onWake_(std::move(onWake)), fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    ORVANE_CHECK(fd_ >= 0);
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Woken(); });
}

WakeSignal::~WakeSignal() {
    ORVANE_CHECK_THREAD(this);
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

void WakeSignal::Wake() const {
    if (fd_ < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter still wakes the owner; nothing is lost by a failed write.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void WakeSignal::Stop() {
    ORVANE_CHECK_THREAD(this);
    if (notifier_)
        notifier_->setEnabled(false);
}

void WakeSignal::Woken() {
    // The counter is reset before the handler runs: a wake sent while it runs calls it again.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
    if (notifier_->isEnabled())
        onWake_();
}

}  // namespace orvane
