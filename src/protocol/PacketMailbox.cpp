#include "protocol/PacketMailbox.h"

namespace orvane {

PacketMailbox::PacketMailbox(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), wake_([this] { Drain(); }, this) {}

void PacketMailbox::Post(std::unique_ptr<CPacket> packet) {
    if (!packet)
        return;
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(packet));
    }
    wake_.Wake();
}

void PacketMailbox::Drain() {
    std::deque<std::unique_ptr<CPacket>> packets;
    {
        std::lock_guard guard(lock_);
        packets.swap(queue_);
    }
    for (auto& packet : packets)
        handler_(std::move(packet));
}

}  // namespace orvane
