// doctor: the host's network and each GigE Vision camera on it, checked; the verdicts come from
// DoctorChecks.cpp, the facts from here.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "DoctorChecks.h"
#include "HostFacts.h"
#include "Json.h"
#include "Names.h"

namespace OrvixTool {

namespace {

using namespace Doctor;
using Clock = std::chrono::steady_clock;

// A test stream: this many complete frames, or this long, whichever comes first.
constexpr std::uint64_t kTestFrames = 30;
// Bounds each call of StreamFor, not the whole test. A camera that sends nothing gets one stream
// at its own size and at most four tries at smaller ones, so it can hold the doctor for about 10
// seconds of grabbing.
constexpr std::chrono::milliseconds kTestTime{2000};
// A try at a smaller packet size after frames did not come at the device's own.
constexpr std::uint64_t kTryFrames = 3;

// One camera through the run. RunDoctor creates it from discovery's answer, Open fills `camera`,
// `control` or `why`, and ReadLoad then fills `load`. A null `camera` means that it is not open
// and that `why` holds the reason. The unique_ptr makes the struct movable but not copyable, and
// keeps the camera open until RunDoctor's list goes away.
struct Subject {
    Orvix::CameraInfo info;
    // False for a neighbour that is listed only because its load shares the link with the named
    // camera. It gets no checks of its own and is opened read-only.
    bool examined = false;
    std::unique_ptr<Orvix::Camera> camera;
    // Set only once Open has succeeded in control mode. CameraChecks runs the test stream on this
    // condition alone.
    bool control = false;
    std::string why;  // why it is not open
    CameraLoad load;
};

std::string Name(const Subject& s) { return CameraName(s.info); }

// Finds out by reading the feature as text. The two specific handlers must stay ahead of the
// general one, which counts any other failure as proof that the feature exists; a lost device
// would otherwise pass for a feature that is present.
bool DeviceHas(const Orvix::Camera& camera, const std::string& feature) {
    try {
        (void)camera.GetFeatureText(feature);
        return true;
    } catch (const Orvix::FeatureMissing&) {
        return false;
    } catch (const Orvix::DeviceLost&) {
        throw;
    } catch (const std::exception&) {
        // There, but not to be read as text (a command).
        return true;
    }
}

// Null when the camera does not offer the GigE Vision interface; ReadLoad then records a packet
// size of 0.
Orvix::GevInterface* Gev(Orvix::Camera& camera) {
    return dynamic_cast<Orvix::GevInterface*>(&camera);
}

// Opens the camera in the least intrusive mode that serves. A camera in use is still opened
// read-only so that its load can be counted, while in the remaining states no attempt is made and
// `why` gets the state's text, followed by discovery's reason if it gave one.
void Open(Subject& s) {
    const bool free = s.info.state == Orvix::CameraState::Available;
    if (!free && s.info.state != Orvix::CameraState::InUse) {
        s.why = StateText(s.info.state) + (s.info.reason.empty() ? "" : ": " + s.info.reason);
        return;
    }
    // Only a camera checked is taken control of; the others' rates are read without it.
    const Orvix::AccessMode mode =
        free && s.examined ? Orvix::AccessMode::Control : Orvix::AccessMode::ReadOnly;
    try {
        s.camera = Orvix::CreateCamera(s.info.guid);
        s.camera->Open(mode);
        s.control = mode == Orvix::AccessMode::Control;
    } catch (const std::exception& e) {
        // CreateCamera may have succeeded before Open threw. Dropping the object keeps the rule
        // that a non-null `camera` is an open one, which ReadLoad and CameraChecks rely on.
        s.camera.reset();
        s.why = e.what();
    }
}

// Must follow Open, whose `why` it passes on when there is no camera. A failure here is stored in
// the load instead of thrown, so one unreadable camera does not end the run.
void ReadLoad(Subject& s) {
    s.load.name = Name(s);
    if (s.camera == nullptr) {
        s.load.why = s.why;
        return;
    }
    try {
        s.load.payload = s.camera->GetPayloadSize();
        s.load.frameRate = s.camera->GetAcquisitionFrameRate();
        Orvix::GevInterface* gev = Gev(*s.camera);
        s.load.packetSize = gev != nullptr ? gev->GetGevSCPSPacketSize() : 0;
        // Has its own try because the tick frequency is optional: without it the field stays 0 and
        // the load still counts as known.
        try {
            s.load.tickFrequency =
                static_cast<std::uint64_t>(s.camera->GetFeatureNumber("GevTimestampTickFrequency"));
        } catch (const std::exception&) {
            // A packet delay is then given in nanoseconds.
        }
        // Set last, so a load is known only when payload, frame rate and packet size were all
        // read. After a failure halfway, some of the fields may already be filled.
        s.load.known = true;
    } catch (const std::exception& e) {
        s.load.why = e.what();
    }
}

// Streams until `frames` complete frames came, `limit` passed or a frame timeout went by without
// one; the complete frames, and in `size` the packet size the stream used.
std::uint64_t StreamFor(Orvix::Camera& camera, std::uint64_t frames, Clock::duration limit,
                        std::uint32_t& size) {
    std::uint64_t complete = 0;
    camera.AcquisitionStart();
    try {
        // Read after the start, since the library's test packets at a stream's start can settle on
        // another size than the one set before. It sits inside the try so that a failed read still
        // stops the acquisition.
        size = Gev(camera)->GetGevSCPSPacketSize();
        const Clock::time_point end = Clock::now() + limit;
        // Incomplete frames do not count towards `frames`, but the loop goes on after them, so
        // only the time limit or a grab timeout ends a stream of nothing but damaged frames.
        while (complete < frames && Clock::now() < end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            try {
                // Waits for the shorter of the time left and the camera's own frame timeout. With
                // 300 ms left and a timeout of 1000 ms it waits 300 ms, so a long timeout cannot
                // carry the stream past its limit.
                if (camera.GrabFrame(std::min(left, camera.GetFrameTimeout())).IsComplete()) {
                    ++complete;
                }
            } catch (const Orvix::GrabTimeout&) {
                break;
            }
        }
    } catch (...) {
        // The acquisition must not stay running after an error: TestStream may write the packet
        // size back next, and the camera stays open for the rest of the run.
        camera.AcquisitionStop();
        throw;
    }
    camera.AcquisitionStop();
    return complete;
}

// The test stream and the packet size, for a camera open with control.
void TestStream(Subject& s, const Fact<int>& mtu, StreamFacts& stream, PacketFacts& packet) {
    Orvix::Camera& camera = *s.camera;
    Orvix::GevInterface* gev = Gev(camera);
    // A camera waiting for triggers could send nothing and look like a network fault. Returning
    // here leaves `ran` false and the method None, so both checks report the reason instead of a
    // measurement.
    if (camera.GetTriggerMode()) {
        stream.why = "it waits for triggers (TriggerMode is on): orvix-camera set " + Name(s) +
                     " TriggerMode=Off lets the doctor stream";
        packet.why = stream.why;
        return;
    }
    packet.method = DeviceHas(camera, "GevSCPSFireTestPacket") ? PacketFacts::Method::TestPackets
                                                               : PacketFacts::Method::Streamed;
    packet.deviceSize = gev->GetGevSCPSPacketSize();
    // The size's step where the tree describes it; GigE Vision sizes go in fours otherwise.
    for (const Orvix::FeatureInfo& f : camera.ListFeatures()) {
        if (f.name == "GevSCPSPacketSize" && f.increment >= 1) {
            packet.increment = static_cast<std::uint32_t>(f.increment);
        }
    }
    stream.frameRate = s.load.frameRate;
    // The statistics are running totals, so the stream's own counts are the differences between a
    // snapshot before it and one after it. The second is taken before any smaller size is tried,
    // which keeps those tries out of the counts.
    const Orvix::StreamStatistics before = camera.GetStreamStatistics();
    const Clock::time_point start = Clock::now();
    std::uint32_t used = packet.deviceSize;
    const std::uint64_t complete = StreamFor(camera, kTestFrames, kTestTime, used);
    stream.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Orvix::StreamStatistics after = camera.GetStreamStatistics();
    stream.ran = true;
    stream.frames = after.framesReceived - before.framesReceived;
    stream.incomplete = after.framesIncomplete - before.framesIncomplete;
    stream.underruns = after.underruns - before.underruns;
    stream.hasPacketCounts = after.hasPacketCounts;
    stream.resent = after.packetsResent - before.packetsResent;
    stream.missing = after.packetsMissing - before.packetsMissing;
    // One complete frame is enough to show that packets of the used size arrive.
    if (complete > 0) {
        packet.largestArrived = used;
        return;
    }
    // Smaller sizes are tried by hand only when the device has no test packets. Otherwise
    // `largestArrived` stays 0, which tells PacketSize that nothing came.
    if (packet.method != PacketFacts::Method::Streamed) {
        return;
    }
    // Nothing came at the device's size: smaller ones, each for a few frames, the device's own
    // size written back afterwards.
    std::vector<std::uint32_t> sizes;
    if (mtu.value) {
        sizes.push_back(PacketSizeFor(*mtu.value, packet.increment));
    }
    for (const std::uint32_t size : {1500u, 1000u, Orvix::GigECamera::kPacketSizeMin}) {
        sizes.push_back(size);
    }
    // Sorting through reverse iterators puts the largest size first, so the first one that works
    // is the largest candidate that works. It also brings equal sizes together, as std::unique
    // needs: an MTU that yields 1500 would otherwise have that size tried twice.
    std::sort(sizes.rbegin(), sizes.rend());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    try {
        for (const std::uint32_t size : sizes) {
            // The device's own size has just failed, so it and anything larger are left out. For a
            // device set to 1500, the candidate 1500 is skipped while 1000 is still tried.
            if (size >= packet.deviceSize) {
                continue;
            }
            gev->SetGevSCPSPacketSize(size);
            if (StreamFor(camera, kTryFrames, kTestTime, used) > 0) {
                packet.largestArrived = size;
                break;
            }
        }
    } catch (...) {
        // The tries change a setting on the camera itself, so the old size is put back on the
        // error path as well as on the normal one below.
        gev->SetGevSCPSPacketSize(packet.deviceSize);
        throw;
    }
    gev->SetGevSCPSPacketSize(packet.deviceSize);
}

// Maps discovery's state to the checks' own enum, which keeps DoctorChecks.h free of the library's
// types. NoAccess is reported as Unreachable. The switch has no default, so a compiler that warns
// about unhandled enumerators will point here when a state is added.
Reach ReachOf(Orvix::CameraState state) {
    switch (state) {
        case Orvix::CameraState::Available:
            return Reach::Available;
        case Orvix::CameraState::InUse:
            return Reach::InUse;
        case Orvix::CameraState::OtherSubnet:
            return Reach::OtherSubnet;
        case Orvix::CameraState::Unreachable:
        case Orvix::CameraState::NoAccess:
            break;
    }
    return Reach::Unreachable;
}

// Adds four checks for one camera, in the order subnet, use, packet size, stream. The last two are
// added even when no stream could run; their facts then carry the reason. The state tested is the
// one from discovery, taken before the doctor opened anything, so its own control of the camera
// does not show up as use by another application.
void CameraChecks(Subject& s, const std::vector<std::uint32_t>& taken, const Fact<int>& mtu,
                  std::vector<Check>& checks, Progress& progress) {
    SubnetFacts subnet{Name(s),
                       s.info.macAddress,
                       s.info.address,
                       s.info.interfaceName,
                       s.info.interfaceAddress,
                       s.info.interfaceMask,
                       s.info.state == Orvix::CameraState::OtherSubnet,
                       taken};
    checks.push_back(Subnet(subnet));
    checks.push_back(InUse(Name(s), ReachOf(s.info.state), s.info.reason));
    StreamFacts stream;
    stream.name = Name(s);
    PacketFacts packet;
    packet.name = Name(s);
    packet.interface = s.info.interfaceName;
    packet.mtu = mtu;
    if (s.camera == nullptr) {
        stream.why = "it cannot be opened: " + s.why;
        packet.why = stream.why;
    } else if (!s.control) {
        stream.why = "another application controls it, so the doctor cannot stream from it";
        packet.why = stream.why;
    } else {
        progress.Show("doctor: test stream of " + Name(s));
        try {
            TestStream(s, mtu, stream, packet);
        } catch (const std::exception& e) {
            // TestStream may throw after it has set `ran` and the method, for example during a try
            // at a smaller size. Both are reset so that the checks report the failure and not
            // half-gathered facts.
            stream.ran = false;
            stream.why = std::string("the stream failed: ") + e.what();
            packet.method = PacketFacts::Method::None;
            packet.why = stream.why;
        }
        progress.Clear();
    }
    checks.push_back(PacketSize(packet));
    checks.push_back(Stream(stream));
}

// Writes all the checks at once, as JSON or as lines with a tally, and turns them into the exit
// status. Warnings and checks that could not be made do not change the status.
int Report(const std::vector<Check>& checks, bool json, bool nothingFound) {
    const Verdict overall = Overall(checks);
    if (json) {
        JsonWriter out;
        out.BeginObject().Field("verdict", VerdictWord(overall)).Key("checks").BeginArray();
        for (const Check& c : checks) {
            out.BeginObject()
                .Field("scope", c.scope)
                .Field("name", c.name)
                .Field("check", c.id)
                .Field("title", c.title)
                .Field("verdict", VerdictWord(c.verdict))
                .Field("detail", c.detail)
                .Field("fix", c.fix)
                .EndObject();
        }
        out.EndArray().EndObject();
        std::cout << out.Text();
    } else {
        int counts[4] = {0, 0, 0, 0};
        for (const Check& c : checks) {
            std::cout << CheckLine(c) << '\n';
            // The verdict serves as the index, so `counts` and the summary below depend on the
            // enum's order: Ok, Warn, Fail, CannotCheck.
            ++counts[static_cast<int>(c.verdict)];
        }
        std::cout << "overall: " << VerdictText(overall) << " (" << counts[0] << " ok, "
                  << counts[1] << " warn, " << counts[2] << " fail, " << counts[3]
                  << " cannot check)\n";
    }
    // The || binds tighter than the ?:, so either condition alone gives kRefused.
    return overall == Verdict::Fail || nothingFound ? kRefused : kDone;
}

}  // namespace

// Gathers facts in a fixed order: discovery, then opening and reading every subject, then the
// host, each interface and its cameras. The loads must all be read first, because the receive
// buffer is judged by the fastest camera and a link by the sum of its cameras.
int RunDoctor(const Arguments& arguments) {
    const bool json = arguments.Has("--json");
    Progress progress;
    progress.Show("doctor: discovering cameras");
    const std::vector<Orvix::CameraInfo> cameras = Discover();
    progress.Clear();
    std::vector<Check> checks;

    std::vector<Subject> subjects;
    if (!arguments.positional.empty()) {
        const Orvix::CameraInfo named = FindCamera(cameras, arguments.positional[0]);
        if (named.transport != Orvix::Transport::GigEVision) {
            checks.push_back({"camera", CameraName(named), "transport", "transport",
                              Verdict::CannotCheck,
                              "a " + TransportText(named.transport) +
                                  " camera: the doctor checks GigE Vision cameras and their "
                                  "network",
                              ""});
            return Report(checks, json, false);
        }
        for (const Orvix::CameraInfo& info : cameras) {
            // The named camera, and the others on its interface for the link's budget.
            if (info.transport == Orvix::Transport::GigEVision &&
                (info.guid == named.guid ||
                 (!named.interfaceName.empty() && info.interfaceName == named.interfaceName))) {
                // Only the named camera is marked as examined. When its interface is unknown, the
                // condition above matches it alone, since other cameras with an empty interface
                // name need not share its link.
                subjects.push_back({info, info.guid == named.guid, nullptr, false, {}, {}});
            }
        }
    } else {
        for (const Orvix::CameraInfo& info : cameras) {
            if (info.transport == Orvix::Transport::GigEVision) {
                subjects.push_back({info, true, nullptr, false, {}, {}});
            }
        }
    }

    double peak = 0;
    for (Subject& s : subjects) {
        progress.Show("doctor: reading " + Name(s));
        Open(s);
        ReadLoad(s);
        peak = std::max(peak, WireBytesPerSecond(s.load));
    }
    progress.Clear();
    const Fact<std::int64_t> rmem = NumberIn("/proc/sys/net/core/rmem_max");
    // The kernel's number is read as signed while the check takes an unsigned one, so the fact is
    // rebuilt; the reason for a failed read goes along.
    Fact<std::uint64_t> rmemMax{std::nullopt, rmem.why};
    if (rmem.value) {
        rmemMax.value = static_cast<std::uint64_t>(*rmem.value);
    }
    checks.push_back(ReceiveBuffer(rmemMax, peak));
    if (subjects.empty()) {
        checks.push_back({"host", "", "cameras", "cameras", Verdict::CannotCheck,
                          "no GigE Vision camera answered discovery, so no interface or camera "
                          "could be checked",
                          ""});
        // The last argument makes the status kRefused, although a cannot-check verdict alone would
        // leave it at kDone.
        return Report(checks, json, true);
    }

    std::vector<std::uint32_t> taken = LocalAddresses();
    // Goes through every discovered camera, not just the subjects, so that a suggested address
    // does not collide with a camera on another interface. Addresses that do not parse are left
    // out.
    for (const Orvix::CameraInfo& info : cameras) {
        std::uint32_t address = 0;
        if (ParseIpv4(info.address, address)) {
            taken.push_back(address);
        }
    }
    // The distinct interfaces of the examined cameras, in the order first met, so that each
    // interface is checked once however many cameras it carries.
    std::vector<std::string> interfaces;
    for (const Subject& s : subjects) {
        if (s.examined && std::find(interfaces.begin(), interfaces.end(), s.info.interfaceName) ==
                              interfaces.end()) {
            interfaces.push_back(s.info.interfaceName);
        }
    }
    for (const std::string& interface : interfaces) {
        Fact<int> mtu;
        if (!interface.empty()) {
            checks.push_back(InterfaceUp(interface, InterfaceFlags(interface)));
            mtu = InterfaceMtu(interface);
            checks.push_back(Mtu(interface, mtu));
            // Narrows the number to the int that ReversePath takes. A failed read stays an empty
            // value with its reason and does not turn into 0, which would be a real setting.
            const auto rp = [](const std::string& name) {
                const Fact<std::int64_t> value =
                    NumberIn("/proc/sys/net/ipv4/conf/" + name + "/rp_filter");
                return Fact<int>{
                    value.value ? std::optional<int>(static_cast<int>(*value.value)) : std::nullopt,
                    value.why};
            };
            checks.push_back(ReversePath(interface, rp("all"), rp(interface)));
            std::vector<CameraLoad> loads;
            for (const Subject& s : subjects) {
                // Counts cameras that are not examined too, since their traffic takes its share of
                // the same link.
                if (s.info.interfaceName == interface) {
                    loads.push_back(s.load);
                }
            }
            checks.push_back(LinkSpeed(interface, InterfaceSpeed(interface), loads));
        } else {
            // With no interface to ask, the interface checks are skipped; the cameras are still
            // checked below, and the empty MTU carries this reason to the packet size check.
            mtu.why = "the interface that heard it is not known";
        }
        for (Subject& s : subjects) {
            if (s.examined && s.info.interfaceName == interface) {
                CameraChecks(s, taken, mtu, checks, progress);
            }
        }
    }
    return Report(checks, json, false);
}

}  // namespace OrvixTool
