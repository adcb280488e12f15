// The discovery acknowledgement's reader on whole, cut-short and nonsensical packets.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DiscoveryPacket.h"
#include "GvcpResponder.h"

namespace {

using OrvixCamera::Gvcp::ParseDiscoveryAck;
using OrvixCameraTest::GvcpResponder;

// A valid acknowledgement that each test damages in its own copy. The responder is given addresses
// in network byte order, while the parser's results are compared in host order.
std::vector<std::uint8_t> Whole() {
    return GvcpResponder::Ack(0x1234, htonl(0xC0A8050A), htonl(0xFFFFFF00), "ORVX-123");
}

TEST(DiscoveryPacket, ReadsAWholeAcknowledgement) {
    const auto packet = Whole();
    const auto ack = ParseDiscoveryAck(packet.data(), packet.size());
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->ackId, 0x1234);
    EXPECT_EQ(ack->address, 0xC0A8050Au);
    EXPECT_EQ(ack->mask, 0xFFFFFF00u);
    EXPECT_EQ(ack->vendor, "Orvix Test");
    EXPECT_EQ(ack->model, "Responder");
    EXPECT_EQ(ack->serial, "ORVX-123");
    // The first and last bytes pin both ends of the hardware address, so a shifted or reversed
    // read shows up.
    EXPECT_EQ(ack->mac[0], 0x02);
    EXPECT_EQ(ack->mac[5], 0x58);
    EXPECT_EQ(OrvixCamera::Gvcp::DottedAddress(ack->address), "192.168.5.10");
}

TEST(DiscoveryPacket, EveryShorterPacketIsRefused) {
    const auto packet = Whole();
    // Runs from an empty packet to one byte short of whole, so a cut inside the header, the fixed
    // fields or the last text is refused alike.
    for (std::size_t size = 0; size < packet.size(); ++size) {
        EXPECT_FALSE(ParseDiscoveryAck(packet.data(), size)) << size;
    }
    EXPECT_FALSE(ParseDiscoveryAck(nullptr, 0));
}

TEST(DiscoveryPacket, ALengthBeyondThePacketOrAnotherAnswerIsRefused) {
    auto packet = Whole();
    // Each damage starts from a fresh packet, so exactly one header byte is wrong and the refusal
    // can come from that byte alone.
    packet[5] = 0xff;  // says 255 bytes follow, 248 do
    EXPECT_FALSE(ParseDiscoveryAck(packet.data(), packet.size()));
    packet = Whole();
    packet[3] = 0x81;  // a register read's answer
    EXPECT_FALSE(ParseDiscoveryAck(packet.data(), packet.size()));
    packet = Whole();
    packet[1] = 0x01;  // an error status
    EXPECT_FALSE(ParseDiscoveryAck(packet.data(), packet.size()));
}

TEST(DiscoveryPacket, UnendedTextStopsAtItsField) {
    auto packet = Whole();
    // Overwrites everything from payload offset 72, after the 8-byte header, leaving no NUL in the
    // text fields. The reader must then stop at each field's width: 32 for the vendor, 16 for the
    // serial and the user name.
    for (std::size_t i = 8 + 72; i < packet.size(); ++i) {
        packet[i] = 'x';
    }
    const auto ack = ParseDiscoveryAck(packet.data(), packet.size());
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->vendor.size(), 32u);
    EXPECT_EQ(ack->serial.size(), 16u);
    EXPECT_EQ(ack->userName.size(), 16u);
}

TEST(DiscoveryPacket, GarbageIsRefusedOrReadWithinBounds) {
    std::vector<std::uint8_t> packet(600);
    // A fixed seed gives the same packets on every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (int round = 0; round < 2000; ++round) {
        for (auto& byte : packet) {
            // The unsigned product wraps by definition, and the byte is taken from bits 16 to 23
            // because the low bits of such a generator repeat quickly.
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 16);
        }
        const std::size_t size = state % packet.size();
        const auto ack = ParseDiscoveryAck(packet.data(), size);
        if (ack) {
            EXPECT_LE(ack->vendor.size(), 32u);
        }
    }
}

TEST(DiscoveryPacket, TheCommandIsTheProtocols) {
    const auto command = OrvixCamera::Gvcp::DiscoveryCommand(0x0102);
    // The request id fills the last two bytes, high byte first; its halves differ, so a swapped
    // order would fail.
    const std::array<std::uint8_t, 8> expected{0x42, 0x01, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(command, expected);
}

// Both masks must agree. In the last case 0xFFFF0000 reduces both addresses to 0x0A000000, but
// 0xFFFFFF00 leaves 0x0A000100 against 0x0A000200, so the answer is no.
TEST(DiscoveryPacket, SubnetsMeetBothWays) {
    using OrvixCamera::Gvcp::SameSubnet;
    EXPECT_TRUE(SameSubnet(0x7F000002, 0xFF000000, 0x7F000001, 0xFF000000));
    EXPECT_FALSE(SameSubnet(0xC0A8050A, 0xFFFFFF00, 0x7F000001, 0xFF000000));
    // The interface's mask takes the device in, the device's does not take the interface.
    EXPECT_FALSE(SameSubnet(0x0A000105, 0xFFFFFF00, 0x0A000201, 0xFFFF0000));
}

}  // namespace
