// The doctor's checks, each a pure function of what was found: no device, file or network is
// touched here, so that every verdict can be tried on made-up facts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OrvixTool::Doctor {

enum class Verdict { Ok, Warn, Fail, CannotCheck };
// "ok", "warn", "fail", "cannot-check"; as text "cannot check".
std::string VerdictWord(Verdict verdict);
std::string VerdictText(Verdict verdict);

struct Check {
    // "host", "interface" or "camera", and which one ("lo", a camera's serial).
    std::string scope;
    std::string name;
    // A stable word for the check ("mtu") and its words for people ("MTU").
    std::string id;
    std::string title;
    Verdict verdict = Verdict::Ok;
    // What was found, and the command or setting that fixes it (empty when nothing needs it).
    std::string detail;
    std::string fix;
};

// The worst verdict of the checks: fail, then warn, then ok; one that cannot check is no verdict.
Verdict Overall(const std::vector<Check>& checks);
// The check's line: verdict, subject, title, detail and fix.
std::string CheckLine(const Check& check);

// A value read from the kernel, or why it could not be.
template <typename T>
struct Fact {
    std::optional<T> value;
    std::string why;
};

// What the library asks of the kernel for each stream's socket.
constexpr std::uint64_t kStreamSocketBuffer = 4u * 1024 * 1024;
// The share of a link the doctor keeps free.
constexpr double kLinkHeadroom = 0.10;
// The least time of stream a receive buffer should hold.
constexpr double kBufferSecondsWanted = 0.020;

// Interface flags as SIOCGIFFLAGS gives them.
Check InterfaceUp(const std::string& interface, const Fact<unsigned int>& flags);
Check Mtu(const std::string& interface, const Fact<int>& mtu);
// net.core.rmem_max against the fastest camera's bytes a second (0 when unknown).
Check ReceiveBuffer(const Fact<std::uint64_t>& rmemMax, double peakBytesPerSecond);
// net.ipv4.conf.all.rp_filter and net.ipv4.conf.<interface>.rp_filter.
Check ReversePath(const std::string& interface, const Fact<int>& all, const Fact<int>& own);

// What one camera sends: its frames' payload at its frame rate in packets of its size.
struct CameraLoad {
    std::string name;
    bool known = false;
    std::string why;  // when not known
    std::uint64_t payload = 0;
    double frameRate = 0;
    std::uint32_t packetSize = 0;
    // The device's timestamp ticks a second, for a packet delay (GevSCPD) in its units; 0 when
    // the device does not say.
    std::uint64_t tickFrequency = 0;
};
// Bytes a second the camera puts on the wire: its packets with their IP, UDP and stream
// headers, the Ethernet framing, and each frame's leader and trailer.
double WireBytesPerSecond(const CameraLoad& load);
// The link's speed in Mbit/s (as /sys/class/net/<interface>/speed gives it) against the sum of
// the cameras' loads on it, with kLinkHeadroom kept free.
Check LinkSpeed(const std::string& interface, const Fact<long>& megabits,
                const std::vector<CameraLoad>& loads);

// The camera's address against the interface that heard it. `taken` holds the addresses known
// to be in use (the host's own, other cameras'), for the address a fix suggests.
struct SubnetFacts {
    std::string name;
    std::string mac;
    std::string address;
    std::string interface;
    std::string interfaceAddress;
    std::string interfaceMask;
    // Whether discovery found its own mask and the interface's to disagree.
    bool otherSubnet = false;
    std::vector<std::uint32_t> taken;
};
Check Subnet(const SubnetFacts& facts);
// The first address after the interface's own on its subnet that is neither taken nor the
// subnet's network or broadcast address; none on a subnet with no room.
std::optional<std::uint32_t> SuggestAddress(std::uint32_t interfaceAddress, std::uint32_t mask,
                                            const std::vector<std::uint32_t>& taken);

// Whether another application controls the camera, from discovery's state and reason.
enum class Reach { Available, InUse, OtherSubnet, Unreachable };
Check InUse(const std::string& name, Reach reach, const std::string& reason);

// The largest stream packet that arrives: found by the device's test packets (which the library
// fires with the do-not-fragment bit at a stream's start), or by streaming at a size and seeing
// whether frames come.
struct PacketFacts {
    std::string name;
    std::string interface;
    Fact<int> mtu;
    enum class Method { TestPackets, Streamed, None };
    Method method = Method::None;
    std::string why;  // for None
    // The device's size before the stream, and the largest size frames came at (0 for none).
    std::uint32_t deviceSize = 0;
    std::uint32_t largestArrived = 0;
    std::uint32_t increment = 4;
};
Check PacketSize(const PacketFacts& facts);
// The largest packet size within `mtu` and the library's range, in steps of `increment`.
std::uint32_t PacketSizeFor(int mtu, std::uint32_t increment);

// A short test stream's counts (the library's stream statistics, as differences).
struct StreamFacts {
    std::string name;
    bool ran = false;
    std::string why;  // when it did not run
    double seconds = 0;
    double frameRate = 0;
    std::uint64_t frames = 0;
    std::uint64_t incomplete = 0;
    std::uint64_t underruns = 0;
    bool hasPacketCounts = false;
    std::uint64_t resent = 0;
    std::uint64_t missing = 0;
};
Check Stream(const StreamFacts& facts);

}  // namespace OrvixTool::Doctor
