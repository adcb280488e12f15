// The doctor's checks on made-up facts: each verdict, and the fix each gives.
#include <net/if.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DoctorChecks.h"
#include "Names.h"

namespace {

using namespace OrvixTool::Doctor;

// A fact that could be read has a value and no reason. Callers name the type where a bare literal
// would make it int, as for interface flags.
template <typename T>
Fact<T> Known(T value) {
    return {value, ""};
}
// A fact that could not be read has no value, only the reason. The checks are expected to repeat
// that reason in their detail.
template <typename T>
Fact<T> Unknown(const char* why) {
    return {std::nullopt, why};
}

// A verdict, and text the detail and fix must hold (empty: the fix must be empty).
struct Expected {
    Verdict verdict;
    const char* detail;
    const char* fix;
};

// Verdicts are compared by their words so that a failure prints something readable. An empty
// detail matches any text, while an empty fix demands that none is given: a check that passes must
// not tell the user to change something.
void ExpectCheck(const Check& check, const Expected& expected, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_EQ(VerdictWord(check.verdict), VerdictWord(expected.verdict)) << check.detail;
    EXPECT_NE(check.detail.find(expected.detail), std::string::npos) << check.detail;
    if (expected.fix[0] == '\0') {
        EXPECT_EQ(check.fix, "");
    } else {
        EXPECT_NE(check.fix.find(expected.fix), std::string::npos) << check.fix;
    }
}

TEST(DoctorChecks, InterfaceUp) {
    struct Case {
        const char* label;
        Fact<unsigned int> flags;
        Expected expected;
    };
    // Up needs both flags. An interface that is set up but not running has no carrier, which calls
    // for a cable and not for the ip command.
    const Case cases[] = {
        {"up with a link", Known<unsigned int>(IFF_UP | IFF_RUNNING), {Verdict::Ok, "up", ""}},
        {"down", Known<unsigned int>(0), {Verdict::Fail, "down", "ip link set dev eth1 up"}},
        {"up without carrier", Known<unsigned int>(IFF_UP), {Verdict::Fail, "no carrier", "cable"}},
        {"unreadable",
         Unknown<unsigned int>("No such device"),
         {Verdict::CannotCheck, "No such device", ""}},
    };
    for (const Case& c : cases) {
        ExpectCheck(InterfaceUp("eth1", c.flags), c.expected, c.label);
    }
}

TEST(DoctorChecks, Mtu) {
    struct Case {
        Fact<int> mtu;
        Expected expected;
    };
    // 1500 bytes is already Ok, so the advice on jumbo frames stands in the detail and the fix
    // stays empty. Below that the result worsens in two steps: 1300 still works and warns, while
    // 500 is too small for the smallest stream packet and fails.
    const Case cases[] = {
        {Known(9000), {Verdict::Ok, "9000 bytes", ""}},
        {Known(65536), {Verdict::Ok, "65536", ""}},
        {Known(1500), {Verdict::Ok, "jumbo frames (ip link set dev eth1 mtu 9000", ""}},
        {Known(1300), {Verdict::Warn, "below Ethernet's 1500", "ip link set dev eth1 mtu 1500"}},
        {Known(500), {Verdict::Fail, "smallest stream packet", "mtu 1500"}},
        {Unknown<int>("No such device"), {Verdict::CannotCheck, "No such device", ""}},
    };
    for (const Case& c : cases) {
        ExpectCheck(Mtu("eth1", c.mtu), c.expected,
                    c.mtu.value ? std::to_string(*c.mtu.value) : "unknown");
    }
}

TEST(DoctorChecks, ReceiveBufferAgainstTheStreamsRate) {
    struct Case {
        const char* label;
        Fact<std::uint64_t> rmem;
        // 0 means that the rate isn't known, and then no holding time is expected in the text.
        double bytesPerSecond;
        Expected expected;
    };
    // 4194304 bytes is 4 MiB, the size of the whole buffer asked for.
    const char* fix = "sysctl -w net.core.rmem_max=4194304";
    // The time is the buffer divided by the rate: 4194304 bytes at 30e6 a second last 140 ms, and
    // 212992 bytes last 213 ms at 1e6 but 2 ms at 100e6, which turns the warning into a failure.
    // At 1e9 even the whole buffer holds just 4 ms, so the fix is a lower frame rate and no longer
    // a larger limit. A limit above 4 MiB still counts as the whole 4 MiB.
    const Case cases[] = {
        {"the whole buffer", Known<std::uint64_t>(4194304), 30e6, {Verdict::Ok, "140 ms", ""}},
        {"more than asked", Known<std::uint64_t>(16777216), 0, {Verdict::Ok, "whole 4 MiB", ""}},
        {"Debian's default, a slow camera",
         Known<std::uint64_t>(212992),
         1e6,
         {Verdict::Warn, "cut to 212992 bytes, which holds 213 ms", fix}},
        {"Debian's default, rate unknown",
         Known<std::uint64_t>(212992),
         0,
         {Verdict::Warn, "cut to 212992", fix}},
        {"Debian's default, a fast camera",
         Known<std::uint64_t>(212992),
         100e6,
         {Verdict::Fail, "holds 2 ms", fix}},
        {"even the whole buffer too small",
         Known<std::uint64_t>(4194304),
         1e9,
         {Verdict::Warn, "holds 4 ms", "lower frame rate"}},
        {"unreadable",
         Unknown<std::uint64_t>("no /proc"),
         0,
         {Verdict::CannotCheck, "no /proc", ""}},
    };
    for (const Case& c : cases) {
        ExpectCheck(ReceiveBuffer(c.rmem, c.bytesPerSecond), c.expected, c.label);
    }
}

TEST(DoctorChecks, ReversePathFilterTakesTheStricterSetting) {
    struct Case {
        int all, own;
        Expected expected;
    };
    // The larger of the two numbers applies. The fix names the setting that is 1, so it changes
    // with the row: the one for all interfaces, or the interface's own.
    const Case cases[] = {
        {0, 0, {Verdict::Ok, "off", ""}},
        {2, 0, {Verdict::Ok, "loose", ""}},
        {0, 2, {Verdict::Ok, "loose", ""}},
        {1, 0, {Verdict::Warn, "strict", "sysctl -w net.ipv4.conf.all.rp_filter=2"}},
        {0, 1, {Verdict::Warn, "strict", "sysctl -w net.ipv4.conf.eth1.rp_filter=2"}},
        // The kernel takes the larger value, and 2 is the looser.
        {1, 2, {Verdict::Ok, "loose", ""}},
    };
    for (const Case& c : cases) {
        ExpectCheck(ReversePath("eth1", Known(c.all), Known(c.own)), c.expected,
                    std::to_string(c.all) + "/" + std::to_string(c.own));
    }
    // When both are strict, one command sets both.
    const Check both = ReversePath("eth1", Known(1), Known(1));
    EXPECT_EQ(both.fix, "sysctl -w net.ipv4.conf.all.rp_filter=2 net.ipv4.conf.eth1.rp_filter=2");
    // One unreadable setting is enough to leave the check undecided, even though the other is
    // known, because the larger can't be told.
    EXPECT_EQ(ReversePath("eth1", Unknown<int>("gone"), Known(0)).verdict, Verdict::CannotCheck);
}

// The payload is in bytes per frame and the rate in frames per second. Ticks left at 0 stand for a
// camera whose tick frequency isn't known.
CameraLoad Load(const char* name, std::uint64_t payload, double rate, std::uint32_t packet,
                std::uint64_t ticks = 0) {
    CameraLoad load;
    load.name = name;
    load.known = true;
    load.payload = payload;
    load.frameRate = rate;
    load.packetSize = packet;
    load.tickFrequency = ticks;
    return load;
}

TEST(DoctorChecks, WireBandwidthCountsEachPacketsHeadersAndFraming) {
    // 1280x1024 Mono8 in 1500-byte packets: 896 packets of 1464 data bytes; each adds 36 bytes
    // of headers and 38 of Ethernet, and the leader and trailer 228 between them.
    const CameraLoad load = Load("A", 1310720, 30, 1500);
    // 1310720 divided by 1464 is 895.3, so the last packet is partly filled and 896 are sent. The
    // 74 is 36 plus 38. One frame comes to 1377252 bytes, and 30 a second to 41317560, or 330.5
    // Mbit/s, the figure the link speed cases expect.
    EXPECT_DOUBLE_EQ(WireBytesPerSecond(load), (1310720.0 + 896 * 74 + 228) * 30);
    CameraLoad unknown = load;
    unknown.known = false;
    // A camera whose rate isn't known counts as nothing, so it can be summed with the others
    // without harm.
    EXPECT_EQ(WireBytesPerSecond(unknown), 0);
    // Jumbo packets carry the same frame with less overhead.
    EXPECT_LT(WireBytesPerSecond(Load("A", 1310720, 30, 9000)), WireBytesPerSecond(load));
}

TEST(DoctorChecks, LinkSpeedAgainstTheSumOfTheCameras) {
    // Each camera about 330 Mbit/s on the wire.
    const CameraLoad a = Load("A", 1310720, 30, 1500);
    const CameraLoad b = Load("B", 1310720, 30, 1500, 125000000);
    // Left without payload or rate and with a reason only, which must appear beside the name as "C
    // (in use)".
    CameraLoad unknown;
    unknown.name = "C";
    unknown.why = "in use";
    struct Case {
        const char* label;
        Fact<long> speed;
        std::vector<CameraLoad> loads;
        Expected expected;
    };
    // Two cameras send 661 Mbit/s, 66% of a gigabit link. Three send 991.6, which still fits but
    // is past the 90% kept as budget, so it warns. The suggested rate scales 30 by 900/991.6,
    // giving 27.228, and the text expected is 27.22, where rounding would give 27.23 and go over
    // the budget. On 100 Mbit/s, 30 times 90/330.5 gives 8.168 and likewise 8.16.
    const Case cases[] = {
        {"one camera on a gigabit link", Known(1000L), {a}, {Verdict::Ok, "send 330.5", ""}},
        {"two fit", Known(1000L), {a, b}, {Verdict::Ok, "66%", ""}},
        {"three, past the headroom",
         Known(1000L),
         {a, b, b},
         {Verdict::Warn, "99%", "orvix-camera set A AcquisitionFrameRate=27.22"}},
        {"on a 100 Mbit/s link",
         Known(100L),
         {a},
         {Verdict::Fail, "of its 100 Mbit/s", "orvix-camera set A AcquisitionFrameRate=8.16"}},
        {"ticks known: the delay in them", Known(100L), {b}, {Verdict::Fail, "", "GevSCPD="}},
        {"ticks unknown: the delay in ns",
         Known(100L),
         {a},
         {Verdict::Fail, "", " ns in the device"}},
        {"a rate unknown is left out",
         Known(1000L),
         {a, unknown},
         {Verdict::Ok, "left out, rate unknown: C (in use)", ""}},
        {"no rate known", Known(1000L), {unknown}, {Verdict::CannotCheck, "no camera's rate", ""}},
        {"loopback: no speed",
         Unknown<long>("loopback has no link speed"),
         {a},
         {Verdict::CannotCheck,
          "lo reports no speed (loopback has no link speed); the cameras on "
          "it send 330.5",
          ""}},
    };
    for (const Case& c : cases) {
        ExpectCheck(LinkSpeed("lo", c.speed, c.loads), c.expected, c.label);
    }
}

TEST(DoctorChecks, ThePacketDelayHoldsACameraToItsShare) {
    // 100 Mbit/s, 90 of them the budget: a camera held to 90 Mbit/s by its delay.
    const CameraLoad b = Load("B", 1310720, 30, 1500, 1000000000);
    const Check check = LinkSpeed("eth1", Known(100L), {b});
    const auto at = check.fix.find("GevSCPD=");
    // Stops here because the position is used to cut out the number, and npos plus 8 would point
    // somewhere meaningless.
    ASSERT_NE(at, std::string::npos) << check.fix;
    // "GevSCPD=" has 8 characters, and stod reads the number after it and stops at the first
    // character that can't belong to it.
    const double ticks = std::stod(check.fix.substr(at + 8));
    const double packetWire = 1500 + 38;
    const double share = 90e6 / 8;
    // A packet of 1538 bytes takes 123.04 microseconds on the full link and 136.71 at the share of
    // 11.25 million bytes a second. The delay is the gap between them, 13.67 microseconds, or
    // about 13671 ticks at a tick per nanosecond.
    const double expected = (packetWire / share - packetWire / (100e6 / 8)) * 1e9;
    // One tick plus a thousandth leaves room for rounding in the printed value.
    EXPECT_NEAR(ticks, expected, 1 + expected * 0.001);
}

// Text that doesn't parse is recorded as a failure but doesn't stop the test, so look for this
// failure first when an address check goes wrong.
std::uint32_t Ip(const char* text) {
    std::uint32_t address = 0;
    EXPECT_TRUE(OrvixTool::ParseIpv4(text, address)) << text;
    return address;
}

TEST(DoctorChecks, SuggestedAddressesAreFreeAndInsideTheSubnet) {
    struct Case {
        const char* own;
        const char* mask;
        std::vector<const char*> taken;
        const char* expected;  // null for none
    };
    // The search goes upwards from the interface's own address and passes over those taken. From
    // .254 it skips the broadcast address .255 and the network address .0 and ends at .1. In the
    // /30 the two usable addresses are .5, the interface's own, and .6, which is taken, so there
    // is none left. The /31 has no address between its first and last and gives none either.
    const Case cases[] = {
        {"192.168.10.1", "255.255.255.0", {}, "192.168.10.2"},
        {"192.168.10.1", "255.255.255.0", {"192.168.10.2", "192.168.10.3"}, "192.168.10.4"},
        // Past the broadcast address it starts again at the subnet's start.
        {"192.168.10.254", "255.255.255.0", {}, "192.168.10.1"},
        {"10.0.0.5", "255.255.255.252", {"10.0.0.6"}, nullptr},
        {"10.0.0.4", "255.255.255.254", {}, nullptr},
        {"127.0.0.1", "255.0.0.0", {"127.0.0.2", "127.0.0.3"}, "127.0.0.4"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> taken;
        for (const char* t : c.taken) {
            taken.push_back(Ip(t));
        }
        const auto suggested = SuggestAddress(Ip(c.own), Ip(c.mask), taken);
        if (c.expected == nullptr) {
            EXPECT_FALSE(suggested.has_value()) << c.own;
        } else {
            ASSERT_TRUE(suggested.has_value()) << c.own;
            EXPECT_EQ(OrvixTool::Ipv4Text(*suggested), c.expected) << c.own;
        }
    }
}

TEST(DoctorChecks, Subnet) {
    struct Case {
        const char* label;
        const char* address;
        bool otherSubnet;
        const char* interface;
        Expected expected;
    };
    // For the camera elsewhere the fix proposes .3, since .1 is the interface and .2 is taken.
    // When only the camera's mask disagrees, the fix keeps its address .20 and changes the mask,
    // even though .20 is in the taken list. With no interface known there is no subnet to compare
    // with, so the same far address that fails above is left undecided.
    const Case cases[] = {
        {"on it",
         "192.168.10.20",
         false,
         "eth1",
         {Verdict::Ok, "is on eth1's subnet (192.168.10.0/24)", ""}},
        {"elsewhere",
         "10.1.2.3",
         false,
         "eth1",
         {Verdict::Fail, "is not on eth1's subnet",
          "orvix-camera force-ip 02:00:4f:52:56:58 192.168.10.3 --mask 255.255.255.0"}},
        {"inside, its own mask disagrees",
         "192.168.10.20",
         true,
         "eth1",
         {Verdict::Fail, "the camera's own mask",
          "orvix-camera force-ip 02:00:4f:52:56:58 192.168.10.20 --mask 255.255.255.0"}},
        {"no interface", "10.1.2.3", false, "", {Verdict::CannotCheck, "which interface", ""}},
    };
    for (const Case& c : cases) {
        // The values are matched to the members by position, so a change in the order of the
        // members of SubnetFacts must be followed here. The taken list includes the camera's own
        // address.
        const SubnetFacts facts{"CAM",          "02:00:4f:52:56:58",
                                c.address,      c.interface,
                                "192.168.10.1", "255.255.255.0",
                                c.otherSubnet,  {Ip("192.168.10.2"), Ip(c.address)}};
        ExpectCheck(Subnet(facts), c.expected, c.label);
    }
}

TEST(DoctorChecks, InUse) {
    struct Case {
        Reach reach;
        Expected expected;
    };
    // The reason passed in is expected in the detail for InUse and Unreachable. A camera on
    // another subnet can't be asked who holds it, so it is undecided and not failed.
    const Case cases[] = {
        {Reach::Available, {Verdict::Ok, "no other application", ""}},
        {Reach::InUse, {Verdict::Fail, "held elsewhere", "close the application"}},
        {Reach::OtherSubnet, {Verdict::CannotCheck, "another subnet", ""}},
        {Reach::Unreachable, {Verdict::Fail, "held elsewhere", "nothing else on the network"}},
    };
    for (const Case& c : cases) {
        ExpectCheck(InUse("CAM", c.reach, "held elsewhere"), c.expected,
                    std::to_string(static_cast<int>(c.reach)));
    }
}

TEST(DoctorChecks, PacketSize) {
    using Method = PacketFacts::Method;
    struct Case {
        const char* label;
        Method method;
        Fact<int> mtu;
        std::uint32_t deviceSize, largest;
        Expected expected;
    };
    // With test packets the largest that arrived is weighed against the MTU, so 8996 of 9000
    // passes and 1500 of 9000 warns. When streaming, the device's own size is what counts: if it
    // arrives and fits, the result is Ok and a larger size is only mentioned in the detail. A
    // 1400-byte size over an MTU of 1300 arrives in fragments and warns. If just a smaller size
    // arrives, or none, which is 0, the check fails.
    const Case cases[] = {
        {"test packets, all the MTU takes",
         Method::TestPackets,
         Known(9000),
         1500,
         8996,
         {Verdict::Ok, "8996 bytes, the largest the path carries", ""}},
        {"test packets, far below the MTU",
         Method::TestPackets,
         Known(9000),
         1500,
         1500,
         {Verdict::Warn, "less than eth1's MTU of 9000", "switch ports"}},
        {"streamed within the MTU",
         Method::Streamed,
         Known(1500),
         1400,
         1400,
         {Verdict::Ok, "1400-byte packets", ""}},
        {"streamed, larger MTU available",
         Method::Streamed,
         Known(9000),
         1400,
         1400,
         {Verdict::Ok, "orvix-camera set CAM GevSCPSPacketSize=9000", ""}},
        {"streamed past the MTU: fragments",
         Method::Streamed,
         Known(1300),
         1400,
         1400,
         {Verdict::Warn, "IP fragments", "orvix-camera set CAM GevSCPSPacketSize=1300"}},
        {"only a smaller size arrives",
         Method::Streamed,
         Known(9000),
         8000,
         1500,
         {Verdict::Fail, "8000-byte packets do not arrive",
          "orvix-camera set CAM GevSCPSPacketSize=1500"}},
        {"none arrive",
         Method::Streamed,
         Known(1500),
         1400,
         0,
         {Verdict::Fail, "no frame", "firewall"}},
        {"not checked", Method::None, Known(1500), 1400, 0, {Verdict::CannotCheck, "why not", ""}},
    };
    for (const Case& c : cases) {
        PacketFacts facts;
        facts.name = "CAM";
        facts.interface = "eth1";
        facts.mtu = c.mtu;
        facts.method = c.method;
        // Given in each case, but expected in the text only when no method was used.
        facts.why = "why not";
        facts.deviceSize = c.deviceSize;
        facts.largestArrived = c.largest;
        ExpectCheck(PacketSize(facts), c.expected, c.label);
    }
}

TEST(DoctorChecks, PacketSizesFitTheMtuInTheDevicesSteps) {
    struct Case {
        int mtu;
        std::uint32_t increment, expected;
    };
    // The MTU is rounded down to a multiple of the step: 1499 in steps of 4 gives 1496, and 1500
    // in steps of 16 gives 1488. The result is held between 576 and 9000, so 300 gives 576
    // although that is above the MTU, and loopback's 65536 gives 9000. A step of 0 means no
    // rounding and must not be divided by.
    for (const Case& c :
         {Case{1500, 4, 1500}, Case{1499, 4, 1496}, Case{9000, 4, 9000}, Case{65536, 4, 9000},
          Case{1500, 16, 1488}, Case{300, 4, 576}, Case{1500, 0, 1500}}) {
        EXPECT_EQ(PacketSizeFor(c.mtu, c.increment), c.expected) << c.mtu << " " << c.increment;
    }
}

TEST(DoctorChecks, Stream) {
    struct Case {
        const char* label;
        StreamFacts facts;
        Expected expected;
    };
    // Name, time and rate are the same in each case, so the rows show only the counts that decide
    // the verdict. At 25 frames a second, 1.2 seconds make the 30 frames of a clean run.
    const auto facts = [](std::uint64_t frames, std::uint64_t incomplete, std::uint64_t underruns,
                          std::uint64_t resent, std::uint64_t missing) {
        StreamFacts f;
        f.name = "CAM";
        f.ran = true;
        f.seconds = 1.2;
        f.frameRate = 25;
        f.frames = frames;
        f.incomplete = incomplete;
        f.underruns = underruns;
        f.hasPacketCounts = true;
        f.resent = resent;
        f.missing = missing;
        return f;
    };
    // Only the reason is filled in, and it must come through in the detail.
    StreamFacts notRun;
    notRun.why = "another application controls it";
    // Packets that were resent in time cost no frame, so they only warn, and the rate advised is
    // 20.00, four fifths of the 25 in use. A frame lost for want of a buffer fails the check even
    // when none was incomplete. No frames at all fails as well, although the counts of losses are
    // all 0.
    const Case cases[] = {
        {"clean", facts(30, 0, 0, 0, 0), {Verdict::Ok, "30 frames in 1.2 s: 0 incomplete", ""}},
        {"resent only",
         facts(30, 0, 0, 4, 0),
         {Verdict::Warn, "4 packets resent", "AcquisitionFrameRate=20.00"}},
        {"missing packets", facts(28, 2, 0, 9, 3), {Verdict::Fail, "2 incomplete", "rmem_max"}},
        {"underruns",
         facts(30, 0, 1, 0, 0),
         {Verdict::Fail, "1 lost for want of a buffer", "rmem"}},
        {"nothing", facts(0, 0, 0, 0, 0), {Verdict::Fail, "no frame arrived", "firewall"}},
        {"not run", notRun, {Verdict::CannotCheck, "another application", ""}},
    };
    for (const Case& c : cases) {
        ExpectCheck(Stream(c.facts), c.expected, c.label);
    }
}

TEST(DoctorChecks, OverallIsTheWorstVerdictThatWasReached) {
    const auto check = [](Verdict v) { return Check{"host", "", "x", "x", v, "", ""}; };
    struct Case {
        std::vector<Verdict> verdicts;
        Verdict expected;
    };
    // A check that couldn't be made doesn't change the result, and no checks at all count as Ok.
    // The last two rows hold the same pair in both orders, so the result can't depend on which
    // check came last.
    const Case cases[] = {
        {{}, Verdict::Ok},
        {{Verdict::Ok, Verdict::CannotCheck}, Verdict::Ok},
        {{Verdict::Ok, Verdict::Warn, Verdict::CannotCheck}, Verdict::Warn},
        {{Verdict::Fail, Verdict::Warn}, Verdict::Fail},
        {{Verdict::Warn, Verdict::Fail}, Verdict::Fail},
    };
    for (const Case& c : cases) {
        std::vector<Check> checks;
        for (const Verdict v : c.verdicts) {
            checks.push_back(check(v));
        }
        EXPECT_EQ(Overall(checks), c.expected) << c.verdicts.size();
    }
}

TEST(DoctorChecks, ALineHasTheVerdictSubjectDetailAndFix) {
    const Check check{"interface", "eth1", "mtu", "MTU", Verdict::Warn, "1300 bytes", "ip link"};
    // The verdict is padded to the width of "cannot check", the longest, so that the subjects line
    // up. The short name "mtu" isn't printed, only the title "MTU".
    EXPECT_EQ(CheckLine(check), "warn         interface eth1: MTU: 1300 bytes; fix: ip link");
    const Check host{"host", "", "rmem-max", "net.core.rmem_max", Verdict::CannotCheck, "gone", ""};
    // With an empty subject the colon follows "host" directly, and with an empty fix the "; fix:"
    // part is left out.
    EXPECT_EQ(CheckLine(host), "cannot check host: net.core.rmem_max: gone");
}

}  // namespace
