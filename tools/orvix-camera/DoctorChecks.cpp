/*
 * Turns facts already gathered about the host, its interfaces and the cameras into verdicts, each
 * with a detail and often a fix to type or do. The functions read nothing from the system and
 * share no changing state. A fact that could not be read carries its reason instead of a value,
 * which the check usually reports as "cannot check". A check returns at the first case that
 * applies, so the order of its tests matters. Helpers work out wire load, free addresses and
 * packet sizes, while Overall and CheckLine take finished checks.
 */
#include "DoctorChecks.h"

#include <net/if.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Names.h"

namespace OrvixTool::Doctor {

namespace {

// The library's stream packet sizes.
constexpr std::uint32_t kPacketSizeMin = 576;
constexpr std::uint32_t kPacketSizeMax = 9000;
// Per stream packet: IP (20), UDP (8) and stream (8) headers; on the wire also Ethernet's header
// and check sum (18), preamble (8) and gap (12).
constexpr double kPacketHeaders = 36;
// A stream packet of 1500 bytes thus takes 1538 bytes of the link's time.
constexpr double kEthernetFraming = 38;
// A frame's leader and trailer packets, as bytes on the wire.
constexpr double kLeaderTrailer = 2 * (kPacketHeaders + 40 + kEthernetFraming);

// snprintf cuts a text that does not fit in the 64 bytes, so a huge value is shortened and never
// written past the buffer.
std::string Fixed(double value, int decimals = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Takes bytes and shows bits, in decimal millions: 12500000 bytes per second give "100.0 Mbit/s".
std::string Megabits(double bytesPerSecond) { return Fixed(bytesPerSecond * 8 / 1e6) + " Mbit/s"; }

Check Made(std::string scope, std::string name, std::string id, std::string title, Verdict verdict,
           std::string detail, std::string fix = {}) {
    return {std::move(scope), std::move(name),   std::move(id), std::move(title),
            verdict,          std::move(detail), std::move(fix)};
}

// Counts the leading one bits and stops at the first zero, so 0xFFFFFF00 gives 24. The limit of 32
// comes first in the condition because a shift by 32 would be undefined.
int MaskBits(std::uint32_t mask) {
    int bits = 0;
    while (bits < 32 && (mask & (0x80000000u >> bits)) != 0) {
        ++bits;
    }
    return bits;
}

}  // namespace

// The form for programs, with a hyphen and no space; VerdictText gives the form for people.
// CannotCheck leaves the switch, so that the function returns a word on every path.
std::string VerdictWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok:
            return "ok";
        case Verdict::Warn:
            return "warn";
        case Verdict::Fail:
            return "fail";
        case Verdict::CannotCheck:
            break;
    }
    return "cannot-check";
}

std::string VerdictText(Verdict verdict) {
    return verdict == Verdict::CannotCheck ? "cannot check" : VerdictWord(verdict);
}

// A single failure decides at once, and a warning counts only if no failure follows. CannotCheck
// does not lower the result: a list with nothing but such checks, or an empty one, is Ok.
Verdict Overall(const std::vector<Check>& checks) {
    Verdict worst = Verdict::Ok;
    for (const Check& check : checks) {
        if (check.verdict == Verdict::Fail) {
            return Verdict::Fail;
        }
        if (check.verdict == Verdict::Warn) {
            worst = Verdict::Warn;
        }
    }
    return worst;
}

std::string CheckLine(const Check& check) {
    std::string verdict = VerdictText(check.verdict);
    // "cannot check" has 12 characters, so a width of 13 keeps one space after it and lines up the
    // subjects of all verdicts. The max keeps a longer word from being cut.
    verdict.resize(std::max<std::size_t>(verdict.size(), 13), ' ');
    std::string subject = check.scope == "host" ? "host" : check.scope + " " + check.name;
    std::string line = verdict + subject + ": " + check.title + ": " + check.detail;
    if (!check.fix.empty()) {
        line += "; fix: " + check.fix;
    }
    return line;
}

// The two flags are tested in this order because an interface that is down needs a command, while
// one that is up but not running needs a cable or a powered device at the other end.
Check InterfaceUp(const std::string& interface, const Fact<unsigned int>& flags) {
    const auto made = [&](Verdict verdict, std::string detail, std::string fix = {}) {
        return Made("interface", interface, "interface-up", "interface up", verdict,
                    std::move(detail), std::move(fix));
    };
    if (!flags.value) {
        return made(Verdict::CannotCheck, "its flags cannot be read: " + flags.why);
    }
    if ((*flags.value & IFF_UP) == 0) {
        return made(Verdict::Fail, "down", "ip link set dev " + interface + " up");
    }
    if ((*flags.value & IFF_RUNNING) == 0) {
        return made(Verdict::Fail, "up, but without a link (no carrier)",
                    "connect the cable, or check the switch port and the camera's power");
    }
    return made(Verdict::Ok, "up, with a link");
}

Check Mtu(const std::string& interface, const Fact<int>& mtu) {
    const auto made = [&](Verdict verdict, std::string detail, std::string fix = {}) {
        return Made("interface", interface, "mtu", "MTU", verdict, std::move(detail),
                    std::move(fix));
    };
    if (!mtu.value) {
        return made(Verdict::CannotCheck, "it cannot be read: " + mtu.why);
    }
    const int bytes = *mtu.value;
    const std::string size = std::to_string(bytes) + " bytes";
    const std::string jumbo = "ip link set dev " + interface + " mtu 9000";
    // The limits rise from here, and each test relies on the ones before it: under 576 no stream
    // packet fits, under 1500 works with more packets, under 9000 is fine but could be better. An
    // MTU of 1500 is therefore Ok, with a hint about jumbo frames.
    if (bytes < static_cast<int>(kPacketSizeMin)) {
        return made(Verdict::Fail,
                    size + ", below the smallest stream packet (" + std::to_string(kPacketSizeMin) +
                        " bytes)",
                    "ip link set dev " + interface + " mtu 1500");
    }
    if (bytes < 1500) {
        return made(Verdict::Warn,
                    size + ", below Ethernet's 1500: each frame takes more, smaller packets",
                    "ip link set dev " + interface + " mtu 1500 (or 9000 where the card and " +
                        "switch take jumbo frames)");
    }
    if (bytes < static_cast<int>(kPacketSizeMax)) {
        return made(Verdict::Ok, size + "; jumbo frames (" + jumbo +
                                     ", where the card and switch take them) would carry each "
                                     "frame in fewer packets");
    }
    return made(Verdict::Ok, size + ", room for jumbo packets");
}

// Judges two things together: whether the kernel's limit lets a stream have its whole buffer, and
// how long that buffer lasts at the fastest camera's rate. A peak of zero or less means that no
// rate is known, and then only the limit counts.
Check ReceiveBuffer(const Fact<std::uint64_t>& rmemMax, double peakBytesPerSecond) {
    const auto made = [&](Verdict verdict, std::string detail, std::string fix = {}) {
        return Made("host", "", "rmem-max", "net.core.rmem_max", verdict, std::move(detail),
                    std::move(fix));
    };
    if (!rmemMax.value) {
        return made(Verdict::CannotCheck, "it cannot be read: " + rmemMax.why);
    }
    const std::uint64_t limit = *rmemMax.value;
    // A socket gets no more than it asks for, however high the limit is, so the time is worked out
    // from the smaller of the two.
    const std::uint64_t granted = std::min(limit, kStreamSocketBuffer);
    const std::string fix = "sysctl -w net.core.rmem_max=" + std::to_string(kStreamSocketBuffer) +
                            " (and a line in /etc/sysctl.d/ to keep it)";
    std::string held;
    // Stays negative when no rate is known, which the tests below take as "no time to judge".
    double seconds = -1;
    if (peakBytesPerSecond > 0) {
        // A whole 4 MiB buffer is 4194304 bytes; at 100000000 bytes per second it lasts 0.0419 s,
        // shown as 42 ms.
        seconds = static_cast<double>(granted) / peakBytesPerSecond;
        held = ", which holds " + Fixed(seconds * 1000, 0) + " ms of the fastest camera's " +
               Megabits(peakBytesPerSecond);
    }
    if (limit >= kStreamSocketBuffer) {
        // Raising the limit cannot help here, since the stream already gets all it asks for. The
        // fix is therefore less data or a separate link, not the sysctl.
        if (seconds >= 0 && seconds < kBufferSecondsWanted) {
            return made(Verdict::Warn,
                        std::to_string(limit) + " bytes: a stream gets its whole 4 MiB buffer" +
                            held + ", little to ride out a busy moment",
                        "a lower frame rate, or a camera on a link of its own");
        }
        return made(Verdict::Ok,
                    std::to_string(limit) + " bytes: a stream gets its whole 4 MiB buffer" + held);
    }
    const std::string detail = std::to_string(limit) +
                               " bytes: a stream's 4 MiB buffer is cut to " +
                               std::to_string(granted) + " bytes" + held;
    // A cut buffer fails only where it is known to be too short for the fastest camera; with
    // enough time left, or with no known rate, it is a warning.
    if (seconds >= 0 && seconds < kBufferSecondsWanted) {
        return made(Verdict::Fail, detail, fix);
    }
    return made(Verdict::Warn, detail, fix);
}

Check ReversePath(const std::string& interface, const Fact<int>& all, const Fact<int>& own) {
    const auto made = [&](Verdict verdict, std::string detail, std::string fix = {}) {
        return Made("interface", interface, "rp-filter", "reverse-path filter", verdict,
                    std::move(detail), std::move(fix));
    };
    // Both values are needed, since either alone could be overruled by the other. The reason told
    // is that of the first one missing.
    if (!all.value || !own.value) {
        return made(Verdict::CannotCheck, "it cannot be read: " + (all.value ? own.why : all.why));
    }
    // The kernel applies the stricter of the two.
    const int effective = std::max(*all.value, *own.value);
    const std::string values = "(all " + std::to_string(*all.value) + ", " + interface + " " +
                               std::to_string(*own.value) + ")";
    // The larger number decides: 1 is strict and 2 is loose, so "all" at 1 with the interface at 2
    // counts as loose. At a result of 1 neither value is 2, and the fix names just those that are
    // 1, leaving a 0 alone.
    if (effective == 1) {
        std::string fix = "sysctl -w";
        if (*all.value == 1) {
            fix += " net.ipv4.conf.all.rp_filter=2";
        }
        if (*own.value == 1) {
            fix += " net.ipv4.conf." + interface + ".rp_filter=2";
        }
        return made(Verdict::Warn,
                    "strict " + values +
                        ": answers from a camera whose address this interface does not route "
                        "are dropped",
                    fix);
    }
    return made(Verdict::Ok, (effective == 0 ? "off " : "loose ") + values);
}

// The packet size includes the 36 header bytes. A payload of 1000000 bytes in packets of 1500
// leaves 1464 for data, so it takes 684 packets; with 684 * 74 bytes of headers and framing and
// 228 for leader and trailer, a frame is 1050844 bytes on the wire.
double WireBytesPerSecond(const CameraLoad& load) {
    // A size of 36 or less would leave no room for data and make the division below meaningless.
    // The zero returned also tells LinkSpeed to suggest nothing for this camera.
    if (!load.known || load.packetSize <= kPacketHeaders || load.frameRate <= 0) {
        return 0;
    }
    const double data = load.packetSize - kPacketHeaders;
    const double packets = std::ceil(static_cast<double>(load.payload) / data);
    const double frameBytes = static_cast<double>(load.payload) + packets * kPacketHeaders +
                              packets * kEthernetFraming + kLeaderTrailer;
    return frameBytes * load.frameRate;
}

// Adds up what the cameras on one interface send and compares it with the link less the share to
// keep free. Cameras of unknown rate are named in the text but not counted, so the total is a
// lower bound when there are any.
Check LinkSpeed(const std::string& interface, const Fact<long>& megabits,
                const std::vector<CameraLoad>& loads) {
    const auto made = [&](Verdict verdict, std::string detail, std::string fix = {}) {
        return Made("interface", interface, "link-speed", "link speed", verdict, std::move(detail),
                    std::move(fix));
    };
    double total = 0;
    std::string unknown;
    for (const CameraLoad& load : loads) {
        if (load.known) {
            total += WireBytesPerSecond(load);
        } else {
            unknown += (unknown.empty() ? "" : ", ") + load.name + " (" + load.why + ")";
        }
    }
    const std::string left = unknown.empty() ? "" : "; left out, rate unknown: " + unknown;
    const std::string need = "the cameras on it send " + Megabits(total) + left;
    if (!megabits.value) {
        return made(Verdict::CannotCheck,
                    interface + " reports no speed (" + megabits.why + "); " + need);
    }
    if (total <= 0) {
        return made(Verdict::CannotCheck, std::to_string(*megabits.value) +
                                              " Mbit/s, but no camera's rate is known" + left);
    }
    // The speed is in megabits per second and the loads in bytes, so 1000 Mbit/s become 125000000
    // bytes per second.
    const double link = static_cast<double>(*megabits.value) * 1e6 / 8;
    const double budget = link * (1 - kLinkHeadroom);
    const std::string share = need + " of its " + std::to_string(*megabits.value) + " Mbit/s (" +
                              Fixed(total / link * 100, 0) + "%, " + Fixed(kLinkHeadroom * 100, 0) +
                              "% kept free)";
    if (total <= budget) {
        return made(Verdict::Ok, share);
    }
    // Each camera scaled to its share of the budget: its frame rate, or the delay between its
    // packets that holds it to that share.
    const double scale = budget / total;
    std::string fix;
    for (const CameraLoad& load : loads) {
        if (!load.known || WireBytesPerSecond(load) <= 0) {
            continue;
        }
        // Rounded down to hundredths, so that the suggested rates do not add up to more than the
        // budget.
        const double rate = std::floor(load.frameRate * scale * 100) / 100;
        const double shareBytes = WireBytesPerSecond(load) * scale;
        const double packetWire = load.packetSize + kEthernetFraming;
        // The time from one packet to the next at the camera's share, less the time the packet
        // itself takes on the link. With 1538 bytes on the wire, a share of 50000000 and a link of
        // 125000000 bytes per second, that is 30.76 - 12.304 = 18.456 microseconds.
        const double delay = packetWire / shareBytes - packetWire / link;
        std::string delayText;
        // The feature counts in the device's own ticks, so a number to type can be given only
        // where the tick frequency is known; otherwise the delay is told in nanoseconds. Both
        // round up, which errs towards a slower stream.
        if (load.tickFrequency > 0) {
            delayText =
                "GevSCPD=" + Fixed(std::ceil(delay * static_cast<double>(load.tickFrequency)), 0);
        } else {
            delayText = "a packet delay (GevSCPD) of " + Fixed(std::ceil(delay * 1e9), 0) +
                        " ns in the device's timestamp ticks";
        }
        fix += (fix.empty() ? "" : "; ") + std::string("orvix-camera set ") + load.name +
               " AcquisitionFrameRate=" + Fixed(rate, 2) + " (or " + delayText + ")";
    }
    // Over the budget but within the link, the traffic still fits and only the reserve is used up;
    // beyond the link it cannot fit at all.
    return made(total <= link ? Verdict::Warn : Verdict::Fail, share, fix);
}

// Finds a host address in the interface's subnet that is neither the interface's own nor in taken.
// Addresses are plain numbers with the first octet highest, so adding one gives the next host.
std::optional<std::uint32_t> SuggestAddress(std::uint32_t interfaceAddress, std::uint32_t mask,
                                            const std::vector<std::uint32_t>& taken) {
    const std::uint32_t network = interfaceAddress & mask;
    const std::uint32_t broadcast = network | ~mask;
    // Two host addresses are the least that is useful, one for each side. A /30 has a difference
    // of 3 and passes; a /31 and a /32 do not.
    if (broadcast - network < 3) {
        return std::nullopt;
    }
    const std::uint64_t hosts = static_cast<std::uint64_t>(broadcast - network) - 1;
    // Past the interface's own address first, then round from the subnet's start; a large
    // subnet is not walked whole.
    const std::uint64_t tries = std::min<std::uint64_t>(hosts, 1u << 16);
    std::uint32_t candidate = interfaceAddress;
    for (std::uint64_t i = 0; i < tries; ++i) {
        // Steps over the broadcast and network addresses: in a /24, the host after 254 is 1. With
        // hosts as the number of tries, the walk visits each host address once and ends at the
        // interface's own.
        candidate = candidate + 1 >= broadcast ? network + 1 : candidate + 1;
        if (candidate != interfaceAddress &&
            std::find(taken.begin(), taken.end(), candidate) == taken.end()) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Needs the interface's address and mask before it can judge the camera. Being in the same subnet
// by that mask is not enough: otherSubnet can still be set, and then the detail blames the
// camera's own mask.
Check Subnet(const SubnetFacts& facts) {
    const auto made = [&](Verdict verdict, std::string detail, std::string fix = {}) {
        return Made("camera", facts.name, "subnet", "subnet", verdict, std::move(detail),
                    std::move(fix));
    };
    std::uint32_t address = 0, own = 0, mask = 0;
    if (facts.interface.empty() || !ParseIpv4(facts.interfaceAddress, own) ||
        !ParseIpv4(facts.interfaceMask, mask)) {
        return made(Verdict::CannotCheck, "discovery did not say which interface heard it");
    }
    const std::string subnet = facts.interface + "'s subnet (" + Ipv4Text(own & mask) + "/" +
                               std::to_string(MaskBits(mask)) + ")";
    // An address that does not parse is treated as off the subnet, and the tests below look at its
    // number only when this is true.
    const bool parsed = ParseIpv4(facts.address, address);
    if (parsed && (address & mask) == (own & mask) && !facts.otherSubnet) {
        return made(Verdict::Ok, facts.address + " is on " + subnet);
    }
    std::vector<std::uint32_t> taken = facts.taken;
    std::optional<std::uint32_t> suggested;
    // A camera already inside the subnet whose own mask disagrees keeps its address.
    if (parsed && (address & mask) == (own & mask) && address != own &&
        std::count(taken.begin(), taken.end(), address) <= 1) {
        suggested = address;
    } else {
        suggested = SuggestAddress(own, mask, taken);
    }
    const std::string detail =
        facts.otherSubnet && parsed && (address & mask) == (own & mask)
            ? facts.address + " is on " + subnet + ", but the camera's own mask puts " +
                  facts.interfaceAddress + " off its subnet"
            : facts.address + " is not on " + subnet + ": the camera cannot be opened";
    // force-ip names the camera by its MAC address, so without one, or without a free address, the
    // fix can only be told in words.
    if (!suggested || facts.mac.empty()) {
        return made(Verdict::Fail, detail,
                    "give the camera an address on " + subnet + ", or " + facts.interface +
                        " one on the camera's");
    }
    return made(Verdict::Fail, detail,
                "orvix-camera force-ip " + facts.mac + " " + Ipv4Text(*suggested) + " --mask " +
                    facts.interfaceMask + " (until it restarts; an address not known here to be " +
                    "in use)");
}

// On another subnet the question stays open, so that the one cause is not counted as a second
// failure beside the subnet check. A reason given by the caller replaces the stock text.
Check InUse(const std::string& name, Reach reach, const std::string& reason) {
    const auto made = [&](Verdict verdict, std::string detail, std::string fix = {}) {
        return Made("camera", name, "in-use", "in use", verdict, std::move(detail), std::move(fix));
    };
    switch (reach) {
        case Reach::Available:
            return made(Verdict::Ok, "no other application controls it");
        case Reach::InUse:
            return made(Verdict::Fail, reason.empty() ? "another application controls it" : reason,
                        "close the application that holds it (orvix-camera list shows it "
                        "available once it is free)");
        case Reach::OtherSubnet:
            return made(Verdict::CannotCheck, "it cannot be asked while it is on another subnet");
        case Reach::Unreachable:
            break;
    }
    return made(Verdict::Fail, reason.empty() ? "it does not answer a register read" : reason,
                "check that nothing else on the network has its address");
}

// The largest packet size that fits the MTU, is a multiple of the device's increment and is at
// most 9000. An MTU of 1500 with an increment of 16 gives 1488. An increment of 0 counts as 1,
// which avoids a division by zero, and a negative MTU counts as 0.
std::uint32_t PacketSizeFor(int mtu, std::uint32_t increment) {
    const std::uint32_t step = std::max<std::uint32_t>(increment, 1);
    std::uint32_t size =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(mtu, 0)), kPacketSizeMax);
    size -= size % step;
    // The lower bound comes last and wins over the other rules: an MTU of 500 still gives 576.
    return std::max(size, kPacketSizeMin);
}

// How the size was found decides what it means. Test packets measure the path itself, while a
// plain stream only shows whether the sizes that were tried arrive.
Check PacketSize(const PacketFacts& facts) {
    const auto made = [&](Verdict verdict, std::string detail, std::string fix = {}) {
        return Made("camera", facts.name, "packet-size", "largest packet", verdict,
                    std::move(detail), std::move(fix));
    };
    const auto set = [&](std::uint32_t size) {
        return "orvix-camera set " + facts.name + " GevSCPSPacketSize=" + std::to_string(size);
    };
    if (facts.method == PacketFacts::Method::None) {
        return made(Verdict::CannotCheck, facts.why);
    }
    if (facts.largestArrived == 0) {
        return made(Verdict::Fail,
                    "no frame arrived at any packet size, down to " +
                        std::to_string(kPacketSizeMin) + " bytes",
                    "let the camera's UDP stream in through the host's firewall (nft list "
                    "ruleset shows what it drops)");
    }
    const std::string largest = std::to_string(facts.largestArrived) + " bytes";
    const std::optional<int> mtu = facts.mtu.value;
    if (facts.method == PacketFacts::Method::TestPackets) {
        const std::string found = largest + ", the largest the path carries (found with the " +
                                  "device's test packets, not to be fragmented)";
        // A gap of up to 200 bytes is accepted, and an MTU above 9000 counts as 9000, since no
        // stream packet is larger. With an MTU of 9000, a found size of 8800 is Ok and 8700 warns.
        if (mtu && static_cast<int>(facts.largestArrived) + 200 <
                       std::min(*mtu, static_cast<int>(kPacketSizeMax))) {
            return made(Verdict::Warn,
                        found + ", less than " + facts.interface + "'s MTU of " +
                            std::to_string(*mtu) +
                            ": a switch or link on the way has a smaller MTU",
                        "raise the MTU of the switch ports on the way to " + std::to_string(*mtu) +
                            " (the stream uses " + largest + " meanwhile)");
        }
        return made(Verdict::Ok, found);
    }
    // The device's configured size fails while a smaller one gets through, so the fix sets the
    // size that was seen to arrive.
    if (facts.largestArrived < facts.deviceSize) {
        return made(Verdict::Fail,
                    "frames of " + std::to_string(facts.deviceSize) +
                        "-byte packets do not arrive, of " + largest + " ones they do",
                    set(facts.largestArrived));
    }
    const std::string streamed = "frames arrive in the device's " +
                                 std::to_string(facts.largestArrived) +
                                 "-byte packets (streamed at that size: the device has no test "
                                 "packets to try others)";
    // Packets larger than the MTU came in all the same, so they were fragmented on the way. This
    // is tested before the hint below, which is for an MTU with room to spare.
    if (mtu && static_cast<int>(facts.largestArrived) > *mtu) {
        return made(Verdict::Warn,
                    streamed + ", but they exceed " + facts.interface + "'s MTU of " +
                        std::to_string(*mtu) +
                        " and arrive only as IP fragments, each lost fragment losing its packet",
                    set(PacketSizeFor(*mtu, facts.increment)));
    }
    // Told only when it gains at least 1000 bytes: packets of 1500 with an MTU of 9000 get the
    // hint, packets of 8192 do not. It stays Ok, because nobody has tried the larger size on this
    // path.
    if (mtu && facts.largestArrived < kPacketSizeMax &&
        PacketSizeFor(*mtu, facts.increment) >= facts.largestArrived + 1000) {
        return made(Verdict::Ok, streamed + "; " + facts.interface + "'s MTU of " +
                                     std::to_string(*mtu) + " would take up to " +
                                     std::to_string(PacketSizeFor(*mtu, facts.increment)) + " (" +
                                     set(PacketSizeFor(*mtu, facts.increment)) +
                                     ", if the path carries it)");
    }
    return made(Verdict::Ok, streamed);
}

// Judges a test stream by what was lost. Frames lost for want of a buffer are counted apart and
// are not part of the total number of frames told.
Check Stream(const StreamFacts& facts) {
    const auto made = [&](Verdict verdict, std::string detail, std::string fix = {}) {
        return Made("camera", facts.name, "stream", "test stream", verdict, std::move(detail),
                    std::move(fix));
    };
    if (!facts.ran) {
        return made(Verdict::CannotCheck, facts.why);
    }
    const std::uint64_t all = facts.frames + facts.incomplete;
    std::string fix = "sysctl -w net.core.rmem_max=" + std::to_string(kStreamSocketBuffer);
    if (facts.frameRate > 0) {
        // Suggests four fifths of the present rate, rounded down to hundredths: 29.97 gives 23.97.
        fix += ", a lower frame rate (orvix-camera set " + facts.name +
               " AcquisitionFrameRate=" + Fixed(std::floor(facts.frameRate * 0.8 * 100) / 100, 2) +
               ")";
    }
    fix += " or a packet delay (GevSCPD); a link of the camera's own";
    const std::string packets = facts.hasPacketCounts
                                    ? std::to_string(facts.resent) + " packets resent, " +
                                          std::to_string(facts.missing) + " missing"
                                    : "the transport counts no packets";
    const std::string counts = std::to_string(all) + " frames in " + Fixed(facts.seconds) +
                               " s: " + std::to_string(facts.incomplete) + " incomplete, " +
                               std::to_string(facts.underruns) + " lost for want of a buffer, " +
                               packets;
    // Comes before the loss tests, because with no frames at all the counts could be zero and
    // would pass as Ok. The likely cause is also another one, so the fix points to the firewall
    // and not to buffers or rates.
    if (all == 0) {
        return made(Verdict::Fail, "no frame arrived in " + Fixed(facts.seconds) + " s",
                    "let the camera's UDP stream in through the host's firewall (nft list "
                    "ruleset shows what it drops)");
    }
    if (facts.incomplete > 0 || facts.underruns > 0 || facts.missing > 0) {
        return made(Verdict::Fail, counts, fix);
    }
    // Resent packets did arrive in the end and no frame was lost, so this is a warning, with the
    // same remedies as for real losses.
    if (facts.resent > 0) {
        return made(Verdict::Warn, counts, fix);
    }
    return made(Verdict::Ok, counts);
}

}  // namespace OrvixTool::Doctor
