// SendQueue: the packets a socket's writer still has to put on the wire, each as its finished bytes,
// in the order they were handed over. The writer takes the bytes at the front a piece at a time as
// the connection accepts them; a packet leaves the queue only when its last byte is out, so the wire
// never carries half of one followed by another.
//
// Bounded: at most kMaxPackets packets and kMaxBytes bytes wait; a packet that does not fit is
// refused (it stays with the caller and nothing already queued changes). One packet alone may be as
// large as the packet format allows, so a whole screen frame always fits into an empty queue.
//
// Ownership: a pushed buffer belongs to the queue; written buffers are kept (at most kSpare of them)
// and handed out again by TakeSpare, so frame-sized packets reuse their memory.
//
// Thread: the owning socket's thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace orvane {

class SendQueue {
  public:
    static constexpr std::size_t kMaxPackets = 512;
    static constexpr std::size_t kMaxBytes = 32u << 20;
    static constexpr std::size_t kSpare = 2;

    // False (the buffer stays with the caller) when the queue is full.
    bool Push(std::vector<std::uint8_t>&& bytes);

    bool Empty() const { return packets_.empty(); }
    std::size_t Packets() const { return packets_.size(); }
    // Bytes not yet written, the front packet's rest included.
    std::size_t Bytes() const { return bytes_; }

    // The front packet's unwritten rest (null and 0 when empty).
    const std::uint8_t* Front() const;
    std::size_t FrontLeft() const;
    // `count` bytes of the front packet were written (count <= FrontLeft()). True when that finished
    // the packet (it is then gone from the queue).
    bool Advance(std::size_t count);
    // The front packet has started to go out (a part of it is on the wire).
    bool FrontStarted() const { return written_ > 0; }

    // Drops every packet (the connection is gone).
    void Clear();
    // An empty buffer, with the capacity of a packet written earlier when one is kept.
    std::vector<std::uint8_t> TakeSpare();

  private:
    std::deque<std::vector<std::uint8_t>> packets_;
    std::vector<std::vector<std::uint8_t>> spare_;
    std::size_t written_ = 0;  // bytes of the front packet already out
    std::size_t bytes_ = 0;
};

}  // namespace orvane
