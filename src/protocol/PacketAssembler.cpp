#include "protocol/PacketAssembler.h"

#include <algorithm>

#include "protocol/WireIO.h"

namespace orvane {

std::uint8_t* PacketAssembler::Space() {
    if (have_ < kHeaderSize)
        return header_ + have_;
    return body_.get() + (have_ - kHeaderSize);
}

std::size_t PacketAssembler::SpaceSize() const {
    if (have_ < kHeaderSize)
        return kHeaderSize - have_;
    return bodySize_ - (have_ - kHeaderSize);
}

void PacketAssembler::Reset() {
    have_ = 0;
    bodySize_ = 0;
    bad_ = false;
}

std::vector<std::uint8_t> PacketAssembler::TakePartial() {
    std::vector<std::uint8_t> bytes(header_, header_ + std::min(have_, kHeaderSize));
    if (have_ > kHeaderSize)
        bytes.insert(bytes.end(), body_.get(), body_.get() + (have_ - kHeaderSize));
    Reset();
    return bytes;
}

PacketAssembler::Status PacketAssembler::Commit(std::size_t count, CPacket& out) {
    if (bad_ || count > SpaceSize()) {
        bad_ = true;
        return Status::kBad;
    }
    const std::size_t before = have_;
    have_ += count;
    // The check word is judged as soon as it is whole, before the length is even read.
    if (before < 4 && have_ >= 4 && !IsCheckWord(header_)) {
        bad_ = true;
        return Status::kBad;
    }
    if (have_ < kHeaderSize)
        return Status::kNeedMore;
    if (before < kHeaderSize) {
        wire::Reader lengthReader(header_ + 4, 4);
        std::uint32_t length = 0;
        lengthReader.U32(length);
        // At least the length field and a kind byte; at most the cap (which also refuses every
        // value that is negative as a signed field). Nothing is allocated before this check.
        if (length < 5 || length > kMaxPacketLength) {
            bad_ = true;
            return Status::kBad;
        }
        bodySize_ = length - 4;
        if (bodySize_ > capacity_) {
            body_.reset(new std::uint8_t[bodySize_]);
            capacity_ = bodySize_;
        }
    }
    if (have_ < kHeaderSize + bodySize_)
        return Status::kNeedMore;
    const bool parsed = CPacket::ParseBody(body_.get(), bodySize_, out);
    have_ = 0;
    bodySize_ = 0;
    if (!parsed) {
        out = CPacket();
        bad_ = true;
        return Status::kBad;
    }
    return Status::kPacket;
}

}  // namespace orvane
