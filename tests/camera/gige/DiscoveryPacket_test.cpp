// The discovery acknowledgement's reader on whole, cut-short and nonsensical packets.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GvcpResponder.h"
#include "gige/DiscoveryPacket.h"

namespace {

using Orvix::Detail::Gvcp::ParseDiscoveryAck;
using OrvixCameraTest::GvcpResponder;

// Builds the complete acknowledgement that the tests below read whole, cut or damage. Address and
// mask go in through htonl, in network order, while the reader's results are compared in host
// order.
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
    EXPECT_EQ(ack->manufacturerInfo, "made for tests");
    EXPECT_EQ(ack->mac[0], 0x02);
    EXPECT_EQ(ack->mac[5], 0x58);
    // Dotted from the top byte down: 0xC0, 0xA8, 0x05, 0x0A give 192, 168, 5, 10.
    EXPECT_EQ(Orvix::Detail::Gvcp::DottedAddress(ack->address), "192.168.5.10");
}

TEST(DiscoveryPacket, EveryShorterPacketIsRefused) {
    const auto packet = Whole();
    // The header goes on declaring 248 bytes after its own 8, so each size from 0 to 255 falls
    // short of what the packet claims.
    for (std::size_t size = 0; size < packet.size(); ++size) {
        EXPECT_FALSE(ParseDiscoveryAck(packet.data(), size)) << size;
    }
    EXPECT_FALSE(ParseDiscoveryAck(nullptr, 0));
}

TEST(DiscoveryPacket, ALengthBeyondThePacketOrAnotherAnswerIsRefused) {
    auto packet = Whole();
    // The low byte of the big-endian length in bytes 4 and 5. Each case starts again from a fresh
    // packet, so a refusal has one cause alone.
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
    // Overwrites everything from 72 bytes past the 8-byte header to the end, leaving no zero byte
    // to end a text. Each field must then stop at its own width: 32 for the vendor, 16 for the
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
    // A fixed seed makes every run try the same packets, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (int round = 0; round < 2000; ++round) {
        for (auto& byte : packet) {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23, since the low bits of such a generator repeat after a short
            // period.
            byte = static_cast<std::uint8_t>(state >> 16);
        }
        // From 0 to 599, so the size claimed never exceeds the buffer.
        const std::size_t size = state % packet.size();
        const auto ack = ParseDiscoveryAck(packet.data(), size);
        if (ack) {
            EXPECT_LE(ack->vendor.size(), 32u);
        }
    }
}

TEST(DiscoveryPacket, TheCommandIsTheProtocols) {
    const auto command = Orvix::Detail::Gvcp::DiscoveryCommand(0x0102);
    // The length in bytes 4 and 5 is zero because nothing follows the header; the id 0x0102 comes
    // last, high byte first.
    const std::array<std::uint8_t, 8> expected{0x42, 0x01, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(command, expected);
}

// Subnets meet both ways. The rule is constexpr, so it is checked where it is compiled.
static_assert(Orvix::Detail::Gvcp::SameSubnet(0x7F000002, 0xFF000000, 0x7F000001, 0xFF000000));
// Neither mask joins these two: 0xC0A805 differs from 0x7F0000 under the first, 0xC0 from 0x7F
// under the second.
static_assert(!Orvix::Detail::Gvcp::SameSubnet(0xC0A8050A, 0xFFFFFF00, 0x7F000001, 0xFF000000));
// The interface's mask takes the device in, the device's does not take the interface.
static_assert(!Orvix::Detail::Gvcp::SameSubnet(0x0A000105, 0xFFFFFF00, 0x0A000201, 0xFFFF0000));

TEST(DiscoveryPacket, ForceIpNamesTheDeviceAndItsNewAddress) {
    const auto command = Orvix::Detail::Gvcp::ForceIpCommand(
        0x0203, {0x02, 0x00, 0x4f, 0x52, 0x56, 0x58}, 0x7F000008, 0xFF000000, 0x7F000001);
    // Asserted first because the checks below index as far as the last byte, 8 + 55. They probe
    // the ends of fields, where a shifted offset or a reversed byte order would show.
    ASSERT_EQ(command.size(), 8u + 56u);
    EXPECT_EQ(command[0], 0x42);
    EXPECT_EQ(command[3], 0x04);
    EXPECT_EQ(command[5], 56);
    EXPECT_EQ(command[7], 0x03);
    EXPECT_EQ(command[8 + 2], 0x02);
    EXPECT_EQ(command[8 + 7], 0x58);
    EXPECT_EQ(command[8 + 20], 0x7F);
    EXPECT_EQ(command[8 + 23], 0x08);
    EXPECT_EQ(command[8 + 36], 0xFF);
    EXPECT_EQ(command[8 + 55], 0x01);
}

TEST(DiscoveryPacket, AcknowledgementsMatchTheirRequest) {
    using Orvix::Detail::Gvcp::IsAcknowledgement;
    const std::uint8_t ack[8] = {0, 0, 0, 0x05, 0, 0, 0x12, 0x34};
    EXPECT_TRUE(IsAcknowledgement(ack, sizeof ack, 0x0005, 0x1234));
    EXPECT_FALSE(IsAcknowledgement(ack, sizeof ack, 0x0005, 0x1235));
    // One byte less than the header is refused although code and id still match.
    EXPECT_FALSE(IsAcknowledgement(ack, sizeof ack - 1, 0x0005, 0x1234));
    const std::uint8_t longer[8] = {0, 0, 0, 0x05, 0, 4, 0x12, 0x34};  // says 4 bytes follow
    EXPECT_FALSE(IsAcknowledgement(longer, sizeof longer, 0x0005, 0x1234));
}

TEST(DiscoveryPacket, MacAddressesInEitherSeparator) {
    using Orvix::Detail::Gvcp::ParseMac;
    const auto mac = ParseMac("01:23:45:67:89:aB");
    ASSERT_TRUE(mac);
    EXPECT_EQ((*mac)[0], 0x01);
    EXPECT_EQ((*mac)[5], 0xAB);
    EXPECT_TRUE(ParseMac("01-23-45-67-89-ab"));
    EXPECT_FALSE(ParseMac("01:23:45:67:89"));
    EXPECT_FALSE(ParseMac("01:23:45:67:89:ag"));
    EXPECT_FALSE(ParseMac("01:23:45:67:89:ab:"));
    // As long as a valid address, 17 characters, so a check of length alone would let it through.
    EXPECT_FALSE(ParseMac("0123.4567.89ab.cd"));
}

}  // namespace
