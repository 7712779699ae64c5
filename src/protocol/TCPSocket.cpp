#include "protocol/TCPSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "protocol/MessageCatalogue.h"
#include "util/Checks.h"
#include "util/DebugLog.h"
#include "util/Text.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

// Keep-alive probes: the first after 10 s without traffic, then every 5 s, 3 unanswered end it.
constexpr int kKeepAliveIdleSeconds = 10;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 3;

void SetIntOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

// Options every session connection carries, whether made here or handed back by another thread.
// Small packets go out at once: the handshake writes several in a row and waits for answers.
void ConfigureConnection(int fd) {
    SetIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetIntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds);
    SetIntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    SetIntOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
    SetIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

bool ResolveIpv4(const std::u16string& host, in_addr& out) {
    const std::string text = WideToUtf8String(host);
    if (text.empty())
        return false;
    if (::inet_pton(AF_INET, text.c_str(), &out) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

// Waits until `fd` takes bytes again or the deadline passes; false on time-out or a poll failure.
bool WaitWritable(int fd, Clock::time_point deadline) {
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r > 0)
            return true;  // writable, or an error the next write reports
        if (r < 0 && errno != EINTR)
            return false;
    }
}

}  // namespace

CTCPSocket::CTCPSocket(QObject* parent)
    : QObject(parent),
      readNotifier_(new QSocketNotifier(QSocketNotifier::Read, this)),
      writeNotifier_(new QSocketNotifier(QSocketNotifier::Write, this)) {
    connect(readNotifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
    connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { OnWritable(); });
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, [this] { OnDeadline(); });
    sendDeadline_.setSingleShot(true);
    sendDeadline_.setTimerType(Qt::PreciseTimer);
    connect(&sendDeadline_, &QTimer::timeout, this, [this] { OnSendDeadline(); });
}

CTCPSocket::~CTCPSocket() {
    Close();
}

void CTCPSocket::AssertThread() const {
    ORVANE_CHECK_THREAD(this);
}

bool CTCPSocket::CreateSocket() {
    AssertThread();
    Close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    ConfigureConnection(fd);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        lastError_ = errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    ++generation_;
    return true;
}

bool CTCPSocket::Connect(const std::u16string& host, const std::u16string& port) {
    AssertThread();
    if (fd_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    const int number = msg::ToInt(port);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (number < 1 || number > 65535 || !ResolveIpv4(host, to.sin_addr)) {
        lastError_ = EINVAL;
        return false;
    }
    to.sin_port = htons(static_cast<std::uint16_t>(number));
    int error = 0;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)
        error = errno;
    connecting_ = true;
    Watch(fd_);
    if (error == 0) {
        writeNotifier_->setEnabled(true);
        return true;
    }
    // Refused at once (common on loopback): reported like a late failure, after this call returned.
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, error] {
            if (generation != generation_ || !connecting_)
                return;
            connecting_ = false;
            lastError_ = error;
            Close();
            if (notify_)
                notify_->OnSocketConnected(*this, error);
        },
        Qt::QueuedConnection);
    return true;
}

bool CTCPSocket::Attach(int descriptor, const std::vector<std::uint8_t>& pending) {
    AssertThread();
    if (descriptor < 0)
        return false;
    Close();
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    ConfigureConnection(descriptor);
    fd_ = descriptor;
    ++generation_;
    ForgetReceive();
    Watch(fd_);
    readNotifier_->setEnabled(notify_ != nullptr);
    // The previous owner's start of a packet: taken as if it had just arrived, in pieces that fit.
    const unsigned generation = generation_;
    for (std::size_t at = 0; at < pending.size();) {
        const std::size_t n = std::min(assembler_.SpaceSize(), pending.size() - at);
        std::copy_n(pending.data() + at, n, assembler_.Space());
        at += n;
        if (!Consume(n, generation))
            break;
    }
    return true;
}

int CTCPSocket::Detach(std::vector<std::uint8_t>* pending) {
    AssertThread();
    if (fd_ >= 0 && !sendQueue_.Empty()) {
        if (const Flush drained = DrainQueued(deadlineMs_); drained != Flush::kDone) {
            DebugLog("socket: %d queued bytes could not be written before the hand-over",
                     static_cast<int>(sendQueue_.Bytes()));
            CloseAndReport(true, drained == Flush::kBlocked ? CloseReason::kDeadline : CloseReason::kError);
            return -1;
        }
    }
    const int fd = fd_;
    Unwatch();
    if (pending)
        *pending = assembler_.TakePartial();
    else if (assembler_.Partial())
        DebugLog("socket: %d bytes of a packet dropped with the connection",
                 static_cast<int>(assembler_.TakePartial().size()));
    ForgetReceive();
    fd_ = -1;
    connecting_ = false;
    ++generation_;
    return fd;
}

void CTCPSocket::Close() {
    CloseSocket(std::min(deadlineMs_, kCloseDrainMs));
}

void CTCPSocket::CloseSocket(int drainMs) {
    ++generation_;
    ForgetReceive();
    if (fd_ >= 0 && !connecting_ && !sendQueue_.Empty()) {
        if (drainMs > 0)
            DrainQueued(drainMs);
        else
            FlushQueued();  // what the system takes at once still goes out before the shutdown
    }
    sendQueue_.Clear();
    sendDeadline_.stop();
    if (fd_ < 0)
        return;
    Unwatch();
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    connecting_ = false;
}

int CTCPSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

std::string CTCPSocket::LocalAddress() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_addr.s_addr == htonl(INADDR_ANY))
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return text;
}

bool CTCPSocket::Transfer(CPacket& packet, TransferDirection direction) {
    AssertThread();
    if (direction == TransferDirection::kReceive) {
        packet = CPacket();
        if (!haveReady_)
            return false;
        packet = std::move(ready_);
        ready_ = CPacket();
        haveReady_ = false;
        return true;
    }
    if (!Enqueue(packet))
        return false;
    if (const Flush drained = DrainQueued(deadlineMs_); drained != Flush::kDone) {
        CloseAndReport(true, drained == Flush::kBlocked ? CloseReason::kDeadline : CloseReason::kError);
        return false;
    }
    return true;
}

bool CTCPSocket::Send(const CPacket& packet) {
    AssertThread();
    if (!Enqueue(packet))
        return false;
    if (FlushQueued() == Flush::kFailed) {
        CloseAndReport(true, CloseReason::kError);
        return false;
    }
    return true;
}

bool CTCPSocket::Enqueue(const CPacket& packet) {
    if (fd_ < 0 || connecting_)
        return false;
    if (!IsValidPacketKind(static_cast<std::uint8_t>(packet.kind))) {
        CloseAndReport(true, CloseReason::kBadPacket);
        return false;
    }
    std::vector<std::uint8_t> bytes = sendQueue_.TakeSpare();
    if (!packet.SerializeInto(PacketTickByte(), bytes))
        return false;  // longer than any peer accepts; nothing was written
    if (!sendQueue_.Push(std::move(bytes))) {
        DebugLog("socket: the peer has not read %d queued bytes; a packet of kind %d dropped",
                 static_cast<int>(sendQueue_.Bytes()), static_cast<int>(packet.kind));
        return false;
    }
    return true;
}

CTCPSocket::Flush CTCPSocket::FlushQueued() {
    bool finishedOne = false;
    Flush result = Flush::kDone;
    while (!sendQueue_.Empty()) {
        const ssize_t n =
            ::send(fd_, sendQueue_.Front(), sendQueue_.FrontLeft(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            finishedOne |= sendQueue_.Advance(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        result = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Flush::kBlocked : Flush::kFailed;
        break;
    }
    if (result != Flush::kBlocked) {
        writeNotifier_->setEnabled(false);
        sendDeadline_.stop();
        return result;
    }
    // The peer has not taken everything: go on when the socket is writable, and give the packets
    // now in front one deadline from the last one that went out.
    writeNotifier_->setEnabled(true);
    if (finishedOne || !sendDeadline_.isActive())
        sendDeadline_.start(deadlineMs_);
    return result;
}

CTCPSocket::Flush CTCPSocket::DrainQueued(int deadlineMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (true) {
        const Flush result = FlushQueued();
        if (result != Flush::kBlocked)
            return result;
        if (!WaitWritable(fd_, deadline))
            return Flush::kBlocked;
    }
}

void CTCPSocket::OnSendDeadline() {
    if (fd_ < 0 || sendQueue_.Empty())
        return;
    DebugLog("socket: the peer read nothing for %d ms; %d bytes unsent", deadlineMs_,
             static_cast<int>(sendQueue_.Bytes()));
    sendQueue_.Clear();  // nothing more may go out after a torn packet
    CloseAndReport(false, CloseReason::kDeadline);
}

void CTCPSocket::ForgetReceive() {
    deadline_.stop();
    assembler_.Reset();
    ready_ = CPacket();
    haveReady_ = false;
}

void CTCPSocket::OnDeadline() {
    if (fd_ < 0 || !assembler_.Partial())
        return;
    CloseAndReport(false, CloseReason::kDeadline);
}

void CTCPSocket::Watch(int descriptor) {
    readNotifier_->setSocket(descriptor);
    writeNotifier_->setSocket(descriptor);
}

void CTCPSocket::Unwatch() {
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
}

void CTCPSocket::OnReadable() {
    if (fd_ < 0)
        return;
    if (!notify_) {
        // Nobody to tell: leave the bytes where they are instead of waking up for them again.
        readNotifier_->setEnabled(false);
        return;
    }
    const unsigned generation = generation_;
    std::size_t budget = kReadBudget;
    while (budget > 0) {
        const std::size_t want = std::min(assembler_.SpaceSize(), budget);
        const ssize_t n = ::recv(fd_, assembler_.Space(), want, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            CloseAndReport(false, n == 0 ? CloseReason::kPeerClosed : CloseReason::kError);
            return;
        }
        budget -= static_cast<std::size_t>(n);
        if (!Consume(static_cast<std::size_t>(n), generation))
            return;
    }
}

bool CTCPSocket::Consume(std::size_t count, unsigned generation) {
    CPacket packet;
    const PacketAssembler::Status status = assembler_.Commit(count, packet);
    if (status == PacketAssembler::Status::kBad) {
        CloseAndReport(false, CloseReason::kBadPacket);
        return false;
    }
    if (status == PacketAssembler::Status::kNeedMore) {
        if (!deadline_.isActive())
            deadline_.start(deadlineMs_);
        return true;
    }
    deadline_.stop();
    ready_ = std::move(packet);
    haveReady_ = true;
    if (notify_)
        notify_->OnSocketData(*this);
    // The handler may have closed, replaced or given away the connection.
    if (generation != generation_ || fd_ < 0 || !notify_)
        return false;
    if (haveReady_) {
        ready_ = CPacket();
        haveReady_ = false;
    }
    return true;
}

void CTCPSocket::OnWritable() {
    writeNotifier_->setEnabled(false);
    if (fd_ < 0)
        return;
    if (!connecting_) {
        if (FlushQueued() == Flush::kFailed)
            CloseAndReport(false, CloseReason::kError);
        return;
    }
    connecting_ = false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        lastError_ = error;
        Close();
    } else {
        readNotifier_->setEnabled(notify_ != nullptr);
    }
    if (notify_)
        notify_->OnSocketConnected(*this, error);
}

void CTCPSocket::CloseAndReport(bool queued, CloseReason reason) {
    CloseSocket(0);  // a failed connection: nothing more is waited for
    closeReason_ = reason;
    const unsigned generation = generation_;
    auto report = [this, generation] {
        if (generation == generation_ && notify_)
            notify_->OnSocketClosed(*this);
    };
    if (queued)
        QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
    else
        report();
}

}  // namespace orvane
