// The packet codec's hot paths: text packets (each with a fresh RC4 set-up and self test on both
// sides), relay wrap and unwrap, tile frame blocks of 128 tiles, and large frame packets.
//
// The frame benchmarks report "vs_memcpy": their time over the time of the same number of plain
// memcpys of the frame (between two buffers already mapped), measured in the same run, so the
// figure holds on any machine. Serialise and parse copy the frame twice, the baseline is two
// memcpys; 1.0 would be no overhead at all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

#include "protocol/MessageCatalogue.h"
#include "protocol/Packet.h"
#include "protocol/PacketAssembler.h"
#include "protocol/TileFrameBlock.h"
#include "security/Crypt.h"
#include "security/CryptSettings.h"
#include "util/Memory.h"

namespace orvane {
namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t n) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(random());
    return out;
}

using Clock = std::chrono::steady_clock;

// `copies` memcpys of `size` bytes between two buffers kept (and so mapped) for the whole run.
class MemcpyBaseline {
  public:
    explicit MemcpyBaseline(std::size_t size) : from_(RandomBytes(size)), to_(size) {}
    Clock::duration Time(int copies) {
        const auto start = Clock::now();
        for (int i = 0; i < copies; ++i) {
            std::memcpy(to_.data(), from_.data(), from_.size());
            benchmark::ClobberMemory();
        }
        return Clock::now() - start;
    }

  private:
    std::vector<std::uint8_t> from_;
    std::vector<std::uint8_t> to_;
};

// Runs `work` as the measured body and the baseline beside it (timing paused), then reports the ratio.
template <typename Work>
void RunAgainstMemcpy(benchmark::State& state, std::size_t size, int copies, Work&& work) {
    MemcpyBaseline baseline(size);
    Clock::duration worked{}, copied{};
    for (auto _ : state) {
        const auto start = Clock::now();
        work();
        worked += Clock::now() - start;
        state.PauseTiming();
        copied += baseline.Time(copies);
        state.ResumeTiming();
    }
    state.counters["vs_memcpy"] = copied.count() > 0 ? double(worked.count()) / double(copied.count()) : 0.0;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void BM_CCryptInit(benchmark::State& state) {
    const std::string password = PacketPasswordBytes();
    for (auto _ : state) {
        CCrypt crypt;
        benchmark::DoNotOptimize(crypt.Init(password.data(), password.size()));
    }
}
BENCHMARK(BM_CCryptInit);

void BM_TextPacketBuildSerializeParse(benchmark::State& state) {
    for (auto _ : state) {
        const CPacket packet(msg::PadScreenSize(1920, 1080));
        const auto bytes = packet.Serialize(0x5A);
        CPacket parsed;
        benchmark::DoNotOptimize(CPacket::ParseBody(bytes.data() + 8, bytes.size() - 8, parsed));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextPacketBuildSerializeParse);

void BM_RelayWrapUnwrapText(benchmark::State& state) {
    const CPacket text(msg::KeepAlive());
    for (auto _ : state) {
        CPacket p = text;
        p.Wrap(22, 11);
        benchmark::DoNotOptimize(p.Unwrap());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayWrapUnwrapText);

void BM_TileBlockBuildParse128(benchmark::State& state) {
    std::vector<std::int32_t> indices(128);
    for (int i = 0; i < 128; ++i)
        indices[i] = i;
    const auto jpeg = RandomBytes(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> block;
    for (auto _ : state) {
        BuildTileFrameBlock(indices, jpeg, block);
        TileFrameView view;
        benchmark::DoNotOptimize(ParseTileFrameBlock(block, 128, view));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_TileBlockBuildParse128)->Arg(200 * 1024);

// A large frame packet: serialise with header, parse back (the socket path without the socket),
// into buffers kept from one packet to the next as the socket keeps its send buffer.
void BM_FramePacketSerializeParse(benchmark::State& state) {
    const auto data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    const CPacket packet(static_cast<std::int32_t>(data.size()), data.data(), data.size(), 1);
    std::vector<std::uint8_t> bytes;
    CPacket parsed;
    RunAgainstMemcpy(state, data.size(), 2, [&] {
        packet.SerializeInto(0x5A, bytes);
        benchmark::DoNotOptimize(CPacket::ParseBodyReusing(bytes.data() + 8, bytes.size() - 8, parsed));
    });
}
BENCHMARK(BM_FramePacketSerializeParse)->Arg(1 << 20)->Arg(4 << 20);

// The same with fresh buffers for every packet (what a packet handed to another thread costs),
// under the allocator settings the program makes at start.
void BM_FramePacketSerializeParseFresh(benchmark::State& state) {
    KeepFrameBuffersMapped();
    const auto data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    const CPacket packet(static_cast<std::int32_t>(data.size()), data.data(), data.size(), 1);
    RunAgainstMemcpy(state, data.size(), 2, [&] {
        const auto bytes = packet.Serialize(0x5A);
        CPacket parsed;
        benchmark::DoNotOptimize(CPacket::ParseBody(bytes.data() + 8, bytes.size() - 8, parsed));
    });
}
BENCHMARK(BM_FramePacketSerializeParseFresh)->Arg(1 << 20)->Arg(4 << 20);

// A relay-mode frame as the main thread receives it: the wire bytes arrive in 64 KiB reads into
// the socket's kept buffer, the envelope is parsed and unwrapped, and the frame packet is handed
// on (fresh, as it changes threads). The baseline is one memcpy per copy: the reads, the
// envelope's inner packet and the frame's data.
void BM_RelayFrameAssembleUnwrap(benchmark::State& state) {
    KeepFrameBuffersMapped();
    const auto data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    CPacket envelope(static_cast<std::int32_t>(data.size()), data.data(), data.size(), 1);
    envelope.Wrap(22, 11);
    const auto wire = envelope.Serialize(0x5A);
    PacketAssembler assembler;
    RunAgainstMemcpy(state, data.size(), 3, [&] {
        CPacket received;
        for (std::size_t at = 0; at < wire.size();) {
            const std::size_t n = std::min({assembler.SpaceSize(), wire.size() - at, std::size_t{64} << 10});
            std::memcpy(assembler.Space(), wire.data() + at, n);
            at += n;
            assembler.Commit(n, received);
        }
        benchmark::DoNotOptimize(received.Unwrap());
    });
}
BENCHMARK(BM_RelayFrameAssembleUnwrap)->Arg(1 << 20)->Arg((16 << 20) - 64);

void BM_RelayWrapUnwrapFrame(benchmark::State& state) {
    const auto data = RandomBytes(1 << 20);
    const CPacket frame(static_cast<std::int32_t>(data.size()), data.data(), data.size(), 1);
    for (auto _ : state) {
        CPacket p = frame;
        p.Wrap(22, 11);
        benchmark::DoNotOptimize(p.Unwrap());
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_RelayWrapUnwrapFrame);

// Screen-up frame: block of 128 tiles with a JPEG strip, deflated at level 9, then inflated.
void BM_FrameCompressInflate128(benchmark::State& state) {
    std::vector<std::int32_t> indices(128);
    for (int i = 0; i < 128; ++i)
        indices[i] = i;
    std::vector<std::uint8_t> block;
    BuildTileFrameBlock(indices, RandomBytes(300 * 1024), block);
    std::vector<std::uint8_t> inflated;
    for (auto _ : state) {
        const CPacket packet = MakeFramePacket(block, 1);
        benchmark::DoNotOptimize(InflateFramePacket(packet, inflated));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_FrameCompressInflate128);

}  // namespace
}  // namespace orvane
