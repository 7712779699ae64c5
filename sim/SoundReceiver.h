// The podium PC's receipt of sound up: each sound block is measured (level, dominant frequency)
// into the log and, with --sound-wav, kept in one WAV file for every connection in arrival order.
//
// Thread: the classroom's main thread; one per podium PC, shared by its connections. The blocks
// come from the pad: an odd byte count or a length field that does not match is reported, never
// trusted.
#pragma once

#include <string>

#include "protocol/Packet.h"
#include "sim/EventLog.h"
#include "sim/PodiumSound.h"

namespace orvane::sim {

class SoundReceiver {
  public:
    explicit SoundReceiver(EventLog& log) : log_(log) {}

    // Keeps the samples in a WAV file at `path` from now on; false with `error` when it cannot be made.
    bool KeepIn(const std::string& path, std::string& error);
    // One sound block from connection `connection`.
    void OnBlock(int connection, const CPacket& packet);

  private:
    EventLog& log_;
    WavWriter wav_;
};

}  // namespace orvane::sim
