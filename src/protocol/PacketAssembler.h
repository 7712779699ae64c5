// PacketAssembler: turns the bytes of a connection, in whatever pieces they arrive, into whole
// packets, without ever waiting for more. The socket reads what the system holds straight into
// Space() and hands the count to Commit(); a packet comes out as soon as its last byte is in.
//
// The same checks as a blocking receive, in the same order: the check word, then the length field
// (at least a kind byte, at most kMaxPacketLength, so nothing is allocated for a bigger claim),
// then the kind and payload. A failed check is final: the connection is to be closed.
//
// Buffers: the body buffer grows to the largest packet seen and is kept and reused, so a stream of
// frame packets reads into memory that is already mapped.
//
// Trust: every byte comes from the network. Thread: one thread at a time (the socket's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/Packet.h"

namespace orvane {

class PacketAssembler {
  public:
    enum class Status { kNeedMore, kPacket, kBad };

    // Where the next bytes of the stream go, and how many fit (always at least 1; never more than
    // the current packet still misses, so no byte of the next packet is taken early).
    std::uint8_t* Space();
    std::size_t SpaceSize() const;

    // `count` bytes (at most SpaceSize()) were written into Space(). kPacket: `out` holds the
    // packet and the assembler waits for the next one. kBad: the stream broke the format; the
    // assembler stays bad until Reset().
    Status Commit(std::size_t count, CPacket& out);

    // Some bytes of a packet have arrived, not all of them.
    bool Partial() const { return have_ > 0; }
    bool bad() const { return bad_; }
    // Forgets a packet in progress (a new connection, or a closed one); keeps the buffer.
    void Reset();
    // The bytes of the packet in progress, handed over with the connection; then Reset().
    std::vector<std::uint8_t> TakePartial();
    // Bytes the body buffer holds on to (for tests).
    std::size_t Capacity() const { return capacity_; }

  private:
    static constexpr std::size_t kHeaderSize = 8;

    std::uint8_t header_[kHeaderSize] = {};
    std::size_t have_ = 0;  // bytes of the current packet in, header included
    std::size_t bodySize_ = 0;
    std::unique_ptr<std::uint8_t[]> body_;
    std::size_t capacity_ = 0;
    bool bad_ = false;
};

}  // namespace orvane
