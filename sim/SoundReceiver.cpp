#include "sim/SoundReceiver.h"

#include <cstdio>

namespace orvane::sim {

bool SoundReceiver::KeepIn(const std::string& path, std::string& error) {
    return wav_.Open(path, kSoundUpRate, error);
}

void SoundReceiver::OnBlock(int conn, const CPacket& packet) {
    const std::vector<std::int16_t> samples = SamplesOf(packet.data);
    const SoundMeasure m = MeasureSound(samples);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%.1f", m.rms);
    const std::string rms = numbers;
    std::snprintf(numbers, sizeof numbers, "%.0f", m.dominantHz);
    // The length field must repeat the byte count, and the bytes must be whole 16-bit samples.
    const bool ok =
        packet.value == static_cast<std::int64_t>(packet.data.size()) && packet.data.size() % 2 == 0;
    log_.Write(JsonObject()
                   .Str("event", "sound")
                   .Str("peer", "podium")
                   .Int("conn", conn)
                   .Int("bytes", static_cast<long long>(packet.data.size()))
                   .Int("value", packet.value)
                   .Bool("ok", ok)
                   .Raw("rms", rms)
                   .Int("peak", m.peak)
                   .Raw("dominant_hz", numbers));
    log_.Console("podium #" + std::to_string(conn) + " sound block " + std::to_string(packet.data.size()) +
                     " bytes, rms " + rms + (m.peak == 0 ? ", silence" : ", " + std::string(numbers) + " Hz"),
                 true);
    wav_.Append(samples);  // nothing without --sound-wav
}

}  // namespace orvane::sim
