// Action commands against stand-in devices on loopback addresses of a private network namespace
// (tests/support/with-netns.sh): who acts and answers, what they receive, how their answers and
// a rogue's are reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ActionResponder.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"

namespace {

using OrvixCameraTest::ActionResponder;
using Keys = ActionResponder::Keys;
using Reply = ActionResponder::Reply;
using namespace std::chrono_literals;

// Long enough for loopback answers on a loaded machine; the call always waits it out.
constexpr auto kWait = 300ms;

class Actions : public testing::Test {
  protected:
    void SetUp() override { ORVIX_REQUIRE_PRIVATE_NETWORK(); }
    void TearDown() override {
        m_responders.clear();
        if (m_secondSubnet) {
            (void)std::system("ip addr del 10.77.0.1/24 dev lo 2>/dev/null");
        }
    }

    // Loopback gets a second subnet, 10.77.0.0/24, whose broadcast the first never hears; the
    // test's namespace is its own.
    bool SecondSubnet() {
        m_secondSubnet = std::system("ip addr add 10.77.0.1/24 dev lo 2>/dev/null") == 0;
        return m_secondSubnet;
    }

    ActionResponder& Start(const std::string& address, Keys keys, Reply reply = Reply::Status,
                           std::uint16_t status = 0, const std::string& serial = "ORVX-ACT",
                           int count = 0, const std::string& broadcast = "127.255.255.255") {
        m_responders.push_back(std::make_unique<ActionResponder>(address, keys, reply, status,
                                                                 serial, count, broadcast));
        EXPECT_TRUE(m_responders.back()->Running()) << address;
        return *m_responders.back();
    }

    static std::set<std::string> Answered(const Orvix::ActionReport& report) {
        std::set<std::string> addresses;
        for (const Orvix::ActionAcknowledgement& ack : report.acknowledgements) {
            addresses.insert(ack.deviceAddress);
        }
        return addresses;
    }
    static const Orvix::ActionAcknowledgement* From(const Orvix::ActionReport& report,
                                                    const std::string& address) {
        for (const Orvix::ActionAcknowledgement& ack : report.acknowledgements) {
            if (ack.deviceAddress == address) {
                return &ack;
            }
        }
        return nullptr;
    }

    static std::vector<Orvix::CameraInfo> Discover() {
        s_discovered = true;
        return Orvix::EnumerateCameras();
    }

    std::vector<std::unique_ptr<ActionResponder>> m_responders;
    bool m_secondSubnet = false;
    // Whether a test of this process has discovered: the library keeps what it listed.
    static bool s_discovered;
};
bool Actions::s_discovered = false;

std::set<std::string> Broadcasts(const Orvix::ActionReport& report) {
    std::set<std::string> broadcasts;
    for (const Orvix::ActionInterface& sent : report.interfaces) {
        broadcasts.insert(sent.broadcastAddress);
    }
    return broadcasts;
}

// A device acts on device key equal, group key equal and masks sharing a bit; every device
// receives the broadcast, and those not addressed stay silent.
TEST_F(Actions, AddressedDevicesAcknowledgeAndOthersStaySilent) {
    struct Device {
        const char* address;
        Keys keys;
    };
    const Device devices[] = {
        {"127.0.0.2", {0x11, 0x22, 0x0f}}, {"127.0.0.3", {0x11, 0x22, 0xf0}},
        {"127.0.0.4", {0x12, 0x22, 0x0f}}, {"127.0.0.5", {0x11, 0x23, 0x0f}},
        {"127.0.0.6", {0x11, 0x22, 0xff}},
    };
    for (const Device& d : devices) {
        Start(d.address, d.keys);
    }
    struct Case {
        Orvix::ActionCommand command;
        std::set<std::string> answer;
    };
    const Case cases[] = {
        {{0x11, 0x22, 0x01, std::nullopt}, {"127.0.0.2", "127.0.0.6"}},
        {{0x11, 0x22, 0x10, std::nullopt}, {"127.0.0.3", "127.0.0.6"}},
        {{0x11, 0x22, 0xffffffff, std::nullopt}, {"127.0.0.2", "127.0.0.3", "127.0.0.6"}},
        {{0x12, 0x22, 0x01, std::nullopt}, {"127.0.0.4"}},
        {{0x11, 0x23, 0x01, std::nullopt}, {"127.0.0.5"}},
        {{0x11, 0x22, 0x100, std::nullopt}, {}},
        {{0x99, 0x22, 0xff, std::nullopt}, {}},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        const Orvix::ActionReport report = Orvix::SendActionCommand(c.command, kWait);
        ++sent;
        const std::string name = "mask " + std::to_string(c.command.groupMask) + " device key " +
                                 std::to_string(c.command.deviceKey);
        EXPECT_EQ(Answered(report), c.answer) << name;
        EXPECT_EQ(report.Answered(), c.answer.size()) << name;
        EXPECT_EQ(report.ignored, 0u) << name;
        for (const Orvix::ActionAcknowledgement& ack : report.acknowledgements) {
            EXPECT_TRUE(ack.Succeeded()) << name << " " << ack.deviceAddress;
            EXPECT_EQ(ack.statusName, "GEV_STATUS_SUCCESS") << name;
            EXPECT_EQ(ack.interfaceName, "lo") << name;
        }
        // Silence was each device's choice: every one received each command whole.
        for (const auto& responder : m_responders) {
            const auto commands = responder->Commands();
            ASSERT_EQ(commands.size(), sent) << name;
            EXPECT_TRUE(commands.back().wellFormed) << name;
        }
    }
}

// Immediate and scheduled commands as the devices receive them: the flags, the length, the keys
// and the time, and a new request id each time.
TEST_F(Actions, ScheduledCommandsCarryTheirTimeAndImmediateOnesNone) {
    ActionResponder& device = Start("127.0.0.2", {7, 8, 1});
    const std::optional<std::uint64_t> times[] = {std::nullopt, 0x0123456789abcdefull, 0u,
                                                  std::nullopt, ~0ull};
    for (const auto& time : times) {
        const Orvix::ActionReport report = Orvix::SendActionCommand({7, 8, 3, time}, kWait);
        EXPECT_EQ(Answered(report), std::set<std::string>{"127.0.0.2"});
    }
    const auto commands = device.Commands();
    ASSERT_EQ(commands.size(), std::size(times));
    std::set<std::uint16_t> ids;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto& c = commands[i];
        EXPECT_TRUE(c.wellFormed) << i;
        EXPECT_EQ(c.flags, times[i] ? 0x81 : 0x01) << i;
        EXPECT_EQ(c.length, times[i] ? 20 : 12) << i;
        EXPECT_EQ(c.bytes.size(), times[i] ? 28u : 20u) << i;
        EXPECT_EQ(c.time, times[i]) << i;
        EXPECT_EQ(c.deviceKey, 7u) << i;
        EXPECT_EQ(c.groupKey, 8u) << i;
        EXPECT_EQ(c.groupMask, 3u) << i;
        ids.insert(c.id);
    }
    EXPECT_EQ(ids.size(), commands.size()) << "a request id was used twice";
}

// Each device's status by its code and name; a pending answer followed by the final one counts
// as the final one, a pending answer alone is reported as pending.
TEST_F(Actions, EachDevicesStatusIsReportedByName) {
    struct Case {
        const char* address;
        Reply reply;
        std::uint16_t status;
        const char* name;
        bool pending;
    };
    const Case cases[] = {
        {"127.0.0.2", Reply::Status, 0x0000, "GEV_STATUS_SUCCESS", false},
        {"127.0.0.3", Reply::Status, 0x8006, "GEV_STATUS_ACCESS_DENIED", false},
        {"127.0.0.4", Reply::Status, 0x8016, "GEV_STATUS_ACTION_LATE", false},
        {"127.0.0.5", Reply::Status, 0x8013, "GEV_STATUS_NO_REF_TIME", false},
        {"127.0.0.6", Reply::Status, 0x8abc, "unknown status 0x8abc", false},
        {"127.0.0.7", Reply::PendingThenAck, 0x8015, "GEV_STATUS_OVERFLOW", false},
        {"127.0.0.8", Reply::PendingOnly, 0x8001, "GEV_STATUS_SUCCESS", true},
        {"127.0.0.9", Reply::Silent, 0x0000, "", false},
    };
    for (const Case& c : cases) {
        Start(c.address, {1, 2, 4}, c.reply, c.status);
    }
    const Orvix::ActionReport report = Orvix::SendActionCommand({1, 2, 4, 99}, kWait);
    EXPECT_EQ(report.Answered(), std::size(cases) - 1);
    EXPECT_EQ(report.ignored, 0u);
    for (const Case& c : cases) {
        const Orvix::ActionAcknowledgement* ack = From(report, c.address);
        if (c.reply == Reply::Silent) {
            EXPECT_EQ(ack, nullptr) << c.address;
            continue;
        }
        ASSERT_NE(ack, nullptr) << c.address;
        EXPECT_EQ(ack->status, c.pending ? 0 : c.status) << c.address;
        EXPECT_EQ(ack->statusName, c.name) << c.address;
        EXPECT_EQ(ack->pending, c.pending) << c.address;
        EXPECT_EQ(ack->Succeeded(), c.status == 0 && !c.pending) << c.address;
        EXPECT_GT(ack->latency.count(), 0) << c.address;
    }
}

// Nobody answering is no error: the report says where the command went and that none answered.
TEST_F(Actions, NoAnswerWithinTheTimeoutIsAnEmptyReport) {
    Start("127.0.0.2", {1, 2, 4}, Reply::Silent);
    for (const auto& command :
         {Orvix::ActionCommand{1, 2, 4, std::nullopt}, Orvix::ActionCommand{5, 6, 7, 1000}}) {
        const Orvix::ActionReport report = Orvix::SendActionCommand(command, 50ms);
        EXPECT_EQ(report.Answered(), 0u);
        EXPECT_EQ(report.ignored, 0u);
        ASSERT_EQ(report.interfaces.size(), 1u);
        EXPECT_EQ(report.interfaces[0].name, "lo");
        EXPECT_EQ(report.interfaces[0].broadcastAddress, "127.255.255.255");
        EXPECT_EQ(report.interfaces[0].error, "");
    }
    EXPECT_EQ(m_responders[0]->Commands().size(), 2u);
}

// Answers that are not a device's one answer to this command are passed over and counted, and
// a flood keeps no more than the report's bound; the sound device beside them is reported.
TEST_F(Actions, RogueAnswersAreIgnoredAndBounded) {
    struct Case {
        const char* name;
        Reply reply;
        int count;
        std::size_t rogueKept;
        std::size_t ignoredAtLeast;
    };
    const Case cases[] = {
        {"another request id", Reply::OtherId, 0, 0, 1},
        {"cut short", Reply::Truncated, 0, 0, 1},
        {"from another port", Reply::OtherPort, 0, 0, 1},
        {"a length the datagram lacks", Reply::PendingLengthLie, 0, 0, 1},
        {"one device answering 500 times", Reply::Repeated, 500, 1, 1},
    };
    for (const Case& c : cases) {
        m_responders.clear();
        Start("127.0.0.2", {1, 2, 4}, Reply::Status, 0, "ORVX-SOUND");
        Start("127.0.0.3", {1, 2, 4}, c.reply, 0, "ORVX-ROGUE", c.count);
        const Orvix::ActionReport report = Orvix::SendActionCommand({1, 2, 4, std::nullopt}, kWait);
        EXPECT_NE(From(report, "127.0.0.2"), nullptr) << c.name;
        EXPECT_EQ(report.Answered(), 1 + c.rogueKept) << c.name;
        EXPECT_GE(report.ignored, c.ignoredAtLeast) << c.name;
        // A socket buffer may drop some of a flood: what arrived is kept or counted, no more.
        EXPECT_LE(report.ignored, std::max<std::size_t>(c.count, 1)) << c.name;
    }
}

TEST_F(Actions, AFloodFromManyAddressesKeepsTheBound) {
    Start("127.0.0.3", {1, 2, 4}, Reply::ManySources, 0, "ORVX-ROGUE", 400);
    const Orvix::ActionReport report = Orvix::SendActionCommand({1, 2, 4, std::nullopt}, kWait);
    EXPECT_EQ(report.Answered(), 256u);
    EXPECT_GT(report.ignored, 0u);
    EXPECT_LE(report.Answered() + report.ignored, 400u);
    std::set<std::string> sources = Answered(report);
    EXPECT_EQ(sources.size(), 256u) << "one answer kept per address";
}

// After discovery, the command goes where devices were found, and each answer names the device
// discovery listed at its address; an answer from an address discovery did not list names none.
TEST_F(Actions, AnswersNameTheDevicesDiscoveryListed) {
    Start("127.0.0.2", {1, 2, 4}, Reply::Status, 0, "ORVX-ACT2");
    Start("127.0.0.3", {1, 2, 4}, Reply::Status, 0, "ORVX-ACT3");
    const std::vector<Orvix::CameraInfo> cameras = Discover();
    // Discovered after the listing, so unknown to it.
    Start("127.0.0.4", {1, 2, 4}, Reply::Status, 0, "ORVX-LATE");
    const Orvix::ActionReport report = Orvix::SendActionCommand({1, 2, 4, std::nullopt}, kWait);
    ASSERT_EQ(Answered(report), (std::set<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
        const auto listed = std::find_if(cameras.begin(), cameras.end(),
                                         [&](const auto& info) { return info.address == address; });
        ASSERT_NE(listed, cameras.end()) << address;
        const Orvix::ActionAcknowledgement* ack = From(report, address);
        ASSERT_TRUE(ack->guid.has_value()) << address;
        EXPECT_EQ(*ack->guid, listed->guid) << address;
        EXPECT_EQ(ack->serial, listed->serial) << address;
        EXPECT_EQ(ack->serial, std::string("ORVX-ACT") + address[8]) << address;
    }
    EXPECT_FALSE(From(report, "127.0.0.4")->guid.has_value());
    EXPECT_EQ(From(report, "127.0.0.4")->serial, "");
    ASSERT_EQ(report.interfaces.size(), 1u);
    EXPECT_EQ(report.interfaces[0].name, cameras.front().interfaceName);
    EXPECT_EQ(report.interfaces[0].broadcastAddress, "127.255.255.255");
}

// One interface by its name or one of its addresses, with a device on each of loopback's two
// subnets: an address sends on its own subnet alone, the name on both.
TEST_F(Actions, TheNamedInterfaceAlone) {
    if (!SecondSubnet()) {
        GTEST_SKIP() << "cannot give loopback a second subnet here";
    }
    Start("127.0.0.2", {1, 2, 4});
    Start("10.77.0.2", {1, 2, 4}, Reply::Status, 0, "ORVX-OTHER", 0, "10.77.0.255");
    struct Case {
        const char* named;
        std::set<std::string> broadcasts;
        std::set<std::string> answer;
    };
    const Case cases[] = {
        {"lo", {"127.255.255.255", "10.77.0.255"}, {"127.0.0.2", "10.77.0.2"}},
        {"127.0.0.1", {"127.255.255.255"}, {"127.0.0.2"}},
        {"127.0.0.5", {"127.255.255.255"}, {"127.0.0.2"}},
        {"10.77.0.1", {"10.77.0.255"}, {"10.77.0.2"}},
    };
    for (const Case& c : cases) {
        const Orvix::ActionReport report =
            Orvix::SendActionCommand({1, 2, 4, std::nullopt}, kWait, c.named);
        for (const Orvix::ActionInterface& sent : report.interfaces) {
            EXPECT_EQ(sent.name, "lo") << c.named;
            EXPECT_EQ(sent.error, "") << c.named;
        }
        EXPECT_EQ(report.interfaces.size(), c.broadcasts.size()) << c.named << ": a subnet twice";
        EXPECT_EQ(Broadcasts(report), c.broadcasts) << c.named;
        EXPECT_EQ(Answered(report), c.answer) << c.named;
    }
    const auto address = [](const Orvix::ActionReport& report) {
        return report.interfaces.empty() ? "" : report.interfaces[0].localAddress;
    };
    EXPECT_EQ(address(Orvix::SendActionCommand({1, 2, 4, std::nullopt}, 20ms, "127.0.0.5")),
              "127.0.0.5");
}

// Before any discovery every subnet that is up is sent to. The process must not have discovered
// yet: CTest runs each test in a process of its own.
TEST_F(Actions, BeforeAnyDiscoveryEverySubnetThatIsUpIsSentTo) {
    if (s_discovered) {
        GTEST_SKIP() << "this process has discovered already";
    }
    if (!SecondSubnet()) {
        GTEST_SKIP() << "cannot give loopback a second subnet here";
    }
    Start("127.0.0.2", {1, 2, 4}, Reply::Status, 0, "ORVX-FIRST");
    Start("10.77.0.2", {1, 2, 4}, Reply::Status, 0, "ORVX-OTHER", 0, "10.77.0.255");
    const Orvix::ActionReport report = Orvix::SendActionCommand({1, 2, 4, std::nullopt}, kWait);
    EXPECT_EQ(Broadcasts(report), (std::set<std::string>{"127.255.255.255", "10.77.0.255"}));
    EXPECT_EQ(Answered(report), (std::set<std::string>{"127.0.0.2", "10.77.0.2"}));
}

// After a discovery, only the subnets it found devices on are sent to, and one that has gone
// since is reported so rather than sent to.
TEST_F(Actions, TheSubnetsDiscoveryFoundDevicesOn) {
    if (!SecondSubnet()) {
        GTEST_SKIP() << "cannot give loopback a second subnet here";
    }
    const std::set<std::string> both{"127.255.255.255", "10.77.0.255"};
    Start("127.0.0.2", {1, 2, 4}, Reply::Status, 0, "ORVX-FIRST");
    // Discovery finds the first subnet's device alone.
    ASSERT_EQ(Discover().size(), 1u);
    auto other = std::make_unique<ActionResponder>("10.77.0.2", Keys{1, 2, 4}, Reply::Status, 0,
                                                   "ORVX-OTHER", 0, "10.77.0.255");
    Orvix::ActionReport report;
    report = Orvix::SendActionCommand({1, 2, 4, std::nullopt}, kWait);
    EXPECT_EQ(Broadcasts(report), std::set<std::string>{"127.255.255.255"});
    EXPECT_EQ(Answered(report), std::set<std::string>{"127.0.0.2"});
    EXPECT_TRUE(other->Commands().empty());

    // It finds both; then the second subnet goes.
    ASSERT_EQ(Discover().size(), 2u);
    report = Orvix::SendActionCommand({1, 2, 4, std::nullopt}, kWait);
    EXPECT_EQ(Broadcasts(report), both);
    EXPECT_EQ(Answered(report), (std::set<std::string>{"127.0.0.2", "10.77.0.2"}));
    ASSERT_EQ(std::system("ip addr del 10.77.0.1/24 dev lo 2>/dev/null"), 0);
    m_secondSubnet = false;
    report = Orvix::SendActionCommand({1, 2, 4, std::nullopt}, kWait);
    EXPECT_EQ(Answered(report), std::set<std::string>{"127.0.0.2"});
    ASSERT_EQ(report.interfaces.size(), 2u);
    EXPECT_EQ(report.interfaces[0].broadcastAddress, "127.255.255.255");
    EXPECT_EQ(report.interfaces[0].error, "");
    EXPECT_EQ(report.interfaces[1].localAddress, "10.77.0.1");
    EXPECT_NE(report.interfaces[1].error.find("no longer up"), std::string::npos)
        << report.interfaces[1].error;
}

TEST_F(Actions, BadInputIsRefusedBeforeAnythingIsSent) {
    ActionResponder& device = Start("127.0.0.2", {1, 2, 4});
    struct Case {
        const char* name;
        Orvix::ActionCommand command;
        std::chrono::milliseconds timeout;
        const char* named;  // nullptr: every interface
        const char* says;
    };
    const Case cases[] = {
        {"zero mask", {1, 2, 0, std::nullopt}, kWait, nullptr, "group mask"},
        {"zero mask, scheduled", {1, 2, 0, 5}, kWait, "lo", "group mask"},
        {"no timeout", {1, 2, 4, std::nullopt}, 0ms, nullptr, "timeout"},
        {"negative timeout", {1, 2, 4, std::nullopt}, -5ms, "lo", "timeout"},
        {"timeout over 10 s", {1, 2, 4, std::nullopt}, 10001ms, nullptr, "timeout"},
        {"a day", {1, 2, 4, std::nullopt}, std::chrono::hours(24), "lo", "timeout"},
        {"no such interface", {1, 2, 4, std::nullopt}, kWait, "orvx-none0", "orvx-none0"},
        {"no such local address", {1, 2, 4, std::nullopt}, kWait, "192.0.2.1", "192.0.2.1"},
        {"an empty name", {1, 2, 4, std::nullopt}, kWait, "", "name"},
    };
    for (const Case& c : cases) {
        try {
            if (c.named == nullptr) {
                Orvix::SendActionCommand(c.command, c.timeout);
            } else {
                Orvix::SendActionCommand(c.command, c.timeout, c.named);
            }
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    EXPECT_TRUE(device.Commands().empty());
}

}  // namespace
