// The socket's non-blocking assembler: every kind in any piece sizes, the same header refusals as a
// blocking receive (before anything is allocated), and one body buffer kept for all packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "protocol/PacketAssembler.h"
#include "protocol/SamplePackets.h"
#include "protocol/TestBytes.h"

namespace orvane {
namespace {

using Status = PacketAssembler::Status;
using testing::Hex;

// Feeds `wire` in pieces of at most `piece` bytes; the packets that came out, and whether it refused.
std::vector<CPacket> Feed(PacketAssembler& assembler, const std::vector<std::uint8_t>& wire,
                          std::size_t piece, bool* refused = nullptr) {
    std::vector<CPacket> out;
    for (std::size_t at = 0; at < wire.size();) {
        const std::size_t n = std::min({piece, assembler.SpaceSize(), wire.size() - at});
        std::memcpy(assembler.Space(), wire.data() + at, n);
        at += n;
        CPacket p;
        const Status status = assembler.Commit(n, p);
        if (status == Status::kBad) {
            if (refused)
                *refused = true;
            return out;
        }
        if (status == Status::kPacket)
            out.push_back(std::move(p));
    }
    return out;
}

TEST(PacketAssembler, EveryKindWhateverThePieces) {
    const auto samples = testing::SamplePackets();
    std::vector<std::uint8_t> wire;
    for (const auto& p : samples)
        wire = testing::Concat(wire, p.Serialize(0x77));
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{13}, wire.size()}) {
        PacketAssembler assembler;
        EXPECT_EQ(Feed(assembler, wire, piece), samples) << piece;
        EXPECT_FALSE(assembler.Partial()) << piece;
    }
    PacketAssembler assembler;
    Feed(assembler, {wire.begin(), wire.begin() + 6}, 1);
    EXPECT_TRUE(assembler.Partial());
    assembler.Reset();
    EXPECT_FALSE(assembler.Partial());
    EXPECT_EQ(Feed(assembler, wire, 64), samples);  // starts clean after a reset
}

TEST(PacketAssembler, BadHeadersAreRefusedBeforeAnyAllocation) {
    const auto tail = Hex("0A 01000000 02000000 0102030405060708");
    const char* headers[] = {
        "A2 A1 A4 5A 0D000000",                                   // check word does not match its fourth byte
        "00 00 00 00 0D000000",                                   //
        "A2 A1 A5 5A 00000000",                                   // length 0
        "A2 A1 A5 5A FFFFFFFF",                                   // negative
        "A2 A1 A5 5A 00000080",                                   // most negative
        "A2 A1 A5 5A 04000000",                                   // no kind byte
        "A2 A1 A5 5A 01000001",                                   // one past the cap
        "A2 A1 A5 5A FFFFFF7F",                                   // largest positive
        "A2 A1 A5 5A 05000000 06",                                // kind 6
        "A2 A1 A5 5A 11000000 0D 01000000 02000000 00000080 01",  // envelope claiming 2 GiB inside
    };
    for (const char* header : headers) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{64}}) {
            PacketAssembler assembler;
            bool refused = false;
            EXPECT_TRUE(Feed(assembler, testing::Concat(Hex(header), tail), piece, &refused).empty())
                << header;
            EXPECT_TRUE(refused) << header;
            EXPECT_TRUE(assembler.bad());
            EXPECT_LE(assembler.Capacity(), 64u) << header;
            CPacket p;
            EXPECT_EQ(assembler.Commit(0, p), Status::kBad);  // stays refused
        }
    }
}

TEST(PacketAssembler, KeepsOneBodyBufferForEveryPacket) {
    const std::vector<std::uint8_t> frame(1 << 20, 0x42);
    const auto big = CPacket(1, frame.data(), frame.size(), 1).Serialize(1);
    const auto small = CPacket(u"[RH10002]").Serialize(2);
    PacketAssembler assembler;
    ASSERT_EQ(Feed(assembler, big, 65536).size(), 1u);
    const std::size_t capacity = assembler.Capacity();
    EXPECT_GE(capacity, frame.size());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Feed(assembler, small, 7).size(), 1u);
        ASSERT_EQ(Feed(assembler, big, 65536).size(), 1u);
    }
    EXPECT_EQ(assembler.Capacity(), capacity);
}

}  // namespace
}  // namespace orvane
