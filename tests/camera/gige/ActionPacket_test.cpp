// Action command packets as the protocol lays them out, and the reader of their answers on
// whole, cut-short, lying and unrelated packets.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gige/ActionPacket.h"

namespace {

namespace Gvcp = Orvix::Detail::Gvcp;

// Every byte a command must hold. The command header: byte 0 the key 0x42; byte 1 the flags,
// bit 0x01 asking for an acknowledgement and, for an action command, bit 0x80 saying an action
// time follows; bytes 2-3 the command, ACTION_CMD 0x0100; bytes 4-5 the payload's length (12,
// or 20 with a time); bytes 6-7 the request id. The payload: bytes 8-11 the device key, 12-15 the
// group key, 16-19 the group mask, and for a scheduled action 20-27 the 64-bit action time. All
// big-endian.
struct CommandCase {
    const char* name;
    std::uint16_t id;
    std::uint32_t deviceKey, groupKey, groupMask;
    std::optional<std::uint64_t> time;
    std::vector<std::uint8_t> bytes;
};

const CommandCase kCommands[] = {
    {"immediate",
     0x1234,
     0x01020304,
     0x05060708,
     0x090a0b0c,
     std::nullopt,
     {0x42, 0x01, 0x01, 0x00, 0x00, 0x0c, 0x12, 0x34,  // header
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // device key, group key
      0x09, 0x0a, 0x0b, 0x0c}},                        // group mask
    {"scheduled",
     0xfffe,
     0xdeadbeef,
     0x00000001,
     0xffffffff,
     0x1122334455667788ull,
     {0x42, 0x81, 0x01, 0x00, 0x00, 0x14, 0xff, 0xfe,    // header, scheduled
      0xde, 0xad, 0xbe, 0xef, 0x00, 0x00, 0x00, 0x01,    // device key, group key
      0xff, 0xff, 0xff, 0xff,                            // group mask
      0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},  // action time
    {"scheduled at time 0", 0x0001, 0, 0, 0x80000000, 0, {0x42, 0x81, 0x01, 0x00, 0x00, 0x14,
                                                          0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                                          0x00, 0x00, 0x00, 0x00, 0x80, 0x00,
                                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                          0x00, 0x00, 0x00, 0x00}},
};

TEST(ActionPacket, CommandsHoldTheProtocolsBytes) {
    for (const CommandCase& c : kCommands) {
        EXPECT_EQ(Gvcp::ActionCommandPacket(c.id, c.deviceKey, c.groupKey, c.groupMask, c.time),
                  c.bytes)
            << c.name;
    }
}

// The answer header: bytes 0-1 the status, 2-3 the answer (ACTION_ACK 0x0101, PENDING_ACK
// 0x0089), 4-5 the payload's length, 6-7 the id of the request answered; a PENDING_ACK's payload
// has two reserved bytes, then the milliseconds to completion.
struct AnswerCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<Gvcp::ActionAnswer> expected;
};

const AnswerCase kAnswers[] = {
    {"success", {0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0xab, 0xcd}, Gvcp::ActionAnswer{0, false, 0}},
    {"access denied",
     {0x80, 0x06, 0x01, 0x01, 0x00, 0x00, 0xab, 0xcd},
     Gvcp::ActionAnswer{0x8006, false, 0}},
    {"late, with trailing bytes its length covers",
     {0x80, 0x16, 0x01, 0x01, 0x00, 0x02, 0xab, 0xcd, 0x00, 0x00},
     Gvcp::ActionAnswer{0x8016, false, 0}},
    {"pending 300 ms",
     {0x00, 0x00, 0x00, 0x89, 0x00, 0x04, 0xab, 0xcd, 0x00, 0x00, 0x01, 0x2c},
     Gvcp::ActionAnswer{0, true, 300}},
    {"another request", {0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0xab, 0xce}, std::nullopt},
    {"cut short", {0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0xab}, std::nullopt},
    {"length beyond the packet", {0x00, 0x00, 0x01, 0x01, 0xff, 0xff, 0xab, 0xcd}, std::nullopt},
    {"pending without its payload", {0x00, 0x00, 0x00, 0x89, 0x00, 0x04, 0xab, 0xcd}, std::nullopt},
    {"pending with a short length",
     {0x00, 0x00, 0x00, 0x89, 0x00, 0x02, 0xab, 0xcd, 0x00, 0x00, 0x01, 0x2c},
     std::nullopt},
    {"a register read's answer",
     {0x00, 0x00, 0x00, 0x81, 0x00, 0x04, 0xab, 0xcd, 0x00, 0x00, 0x00, 0x00},
     std::nullopt},
    {"a command, not an answer", {0x42, 0x01, 0x01, 0x00, 0x00, 0x00, 0xab, 0xcd}, std::nullopt},
};

TEST(ActionPacket, OnlyWholeAnswersToTheRequestAreRead) {
    for (const AnswerCase& c : kAnswers) {
        const auto read = Gvcp::ParseActionAnswer(c.bytes.data(), c.bytes.size(), 0xabcd);
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(read->status, c.expected->status) << c.name;
            EXPECT_EQ(read->pending, c.expected->pending) << c.name;
            EXPECT_EQ(read->completion, c.expected->completion) << c.name;
        }
    }
    EXPECT_FALSE(Gvcp::ParseActionAnswer(nullptr, 0, 0xabcd));
}

TEST(ActionPacket, StatusesByTheirProtocolNames) {
    struct Case {
        std::uint16_t status;
        const char* name;
    };
    for (const Case& c :
         {Case{0x0000, "GEV_STATUS_SUCCESS"}, Case{0x8001, "GEV_STATUS_NOT_IMPLEMENTED"},
          Case{0x8006, "GEV_STATUS_ACCESS_DENIED"}, Case{0x8007, "GEV_STATUS_BUSY"},
          Case{0x800E, "GEV_STATUS_INVALID_HEADER"}, Case{0x8013, "GEV_STATUS_NO_REF_TIME"},
          Case{0x8015, "GEV_STATUS_OVERFLOW"}, Case{0x8016, "GEV_STATUS_ACTION_LATE"},
          Case{0x8FFF, "GEV_STATUS_ERROR"}, Case{0x8abc, "unknown status 0x8abc"},
          Case{0x0001, "unknown status 0x0001"}}) {
        EXPECT_EQ(Gvcp::StatusName(c.status), c.name) << c.status;
    }
}

}  // namespace
