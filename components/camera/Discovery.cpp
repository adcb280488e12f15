// Discovery through Aravis, the simulated devices the host asked for, and cameras made from a
// listed identifier.
#include <arpa/inet.h>
#include <arv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "AravisBackend.h"
#include "Gvcp.h"
#include "Identity.h"
#include "OrvixCamera.h"
#include "SimulatedBackend.h"
#include "Transport.h"
#include "UsbAccess.h"

namespace OrvixCamera {
namespace {

// The most simulated devices a host can ask for; more would only fill a list nobody reads.
constexpr unsigned kSimulatedMax = 64;

struct Listed {
    Orvix::CameraInfo info;
    std::string connection;  // what Aravis opens it by; empty for a simulated device
    std::string manufacturerInfo;
    std::uint32_t simulatedIndex = 0;
};

struct Registry {
    std::mutex mutex;
    std::vector<Listed> last;
    // The USB devices last listed NoAccess, for rounds that need not list USB again.
    std::vector<Orvix::CameraInfo> usb;
    std::optional<unsigned> simulated;
};

Registry& Known() {
    static Registry registry;
    return registry;
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

unsigned SimulatedCount() {
    Registry& registry = Known();
    {
        const std::lock_guard<std::mutex> lock(registry.mutex);
        if (registry.simulated) {
            return *registry.simulated;
        }
    }
    const char* setting = std::getenv("ORVIX_SIMULATED_CAMERAS");
    unsigned count = 0;
    if (setting != nullptr) {
        const char* end = setting + std::strlen(setting);
        const auto [rest, error] = std::from_chars(setting, end, count);
        if (error != std::errc() || rest != end) {
            count = 0;
        }
    }
    return std::min(count, kSimulatedMax);
}

// How long the library's own discovery listens: within the second Aravis's takes beside it,
// leaving room for the privilege reads of what it heard before Aravis is done.
constexpr std::chrono::milliseconds kOwnDiscoveryWait(600);
// The privilege read that tells whether a device answers and who controls it; a device that
// answers at all does so in far less, also on a loaded host.
constexpr std::chrono::milliseconds kStateWait(250);
constexpr int kStateTries = 2;

std::optional<std::uint32_t> ParseAddress(const std::string& dotted) {
    in_addr address{};
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return ntohl(address.s_addr);
}

// What the library's own discovery heard, and the privilege registers of those it heard on their
// own subnet (nothing where the read failed).
struct Heard {
    std::vector<Gvcp::Discovered> answers;
    // Where answers came from that were not well-formed.
    std::vector<std::uint32_t> malformed;
    std::map<std::uint32_t, std::optional<std::uint32_t>> privileges;
};

std::optional<std::uint32_t> ReadPrivilege(const std::string& address, int tries = kStateTries) {
    return Gvcp::ReadRegister(address, Gvcp::kControlChannelPrivilege, kStateWait, tries);
}

Heard Listen() {
    Heard heard;
    heard.answers = Gvcp::Discover(kOwnDiscoveryWait, &heard.malformed);
    for (const Gvcp::Discovered& answer : heard.answers) {
        if (Gvcp::SameSubnet(answer.ack.address, answer.ack.mask, answer.interfaceAddress,
                             answer.interfaceMask)) {
            heard.privileges[answer.ack.address] =
                ReadPrivilege(Gvcp::DottedAddress(answer.ack.address));
        }
    }
    return heard;
}

std::string MacText(const std::array<std::uint8_t, 6>& mac) {
    std::string text;
    for (const std::uint8_t byte : mac) {
        static constexpr char kDigits[] = "0123456789abcdef";
        if (!text.empty()) {
            text += ':';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    return text;
}

// Why a GigE Vision device can or cannot be opened, from what it told the library's own
// discovery (if it answered that) and from its privilege register.
void SetGigEState(Orvix::CameraInfo& info, const Heard& listened) {
    const std::vector<Gvcp::Discovered>& heard = listened.answers;
    const std::optional<std::uint32_t> address = ParseAddress(info.address);
    const auto answer = std::find_if(heard.begin(), heard.end(), [&](const Gvcp::Discovered& d) {
        return address && d.ack.address == *address;
    });
    if (answer != heard.end()) {
        info.interfaceName = answer->interfaceName;
        info.interfaceAddress = Gvcp::DottedAddress(answer->interfaceAddress);
        info.macAddress = MacText(answer->ack.mac);
        info.interfaceMask = Gvcp::DottedAddress(answer->interfaceMask);
        if (!Gvcp::SameSubnet(answer->ack.address, answer->ack.mask, answer->interfaceAddress,
                              answer->interfaceMask)) {
            info.state = Orvix::CameraState::OtherSubnet;
            info.reason =
                "its address " + info.address + " (mask " + Gvcp::DottedAddress(answer->ack.mask) +
                ") is not on the subnet of the interface " + answer->interfaceName + " (" +
                info.interfaceAddress + ", mask " + Gvcp::DottedAddress(answer->interfaceMask) +
                "): give the camera an address on that subnet, or the interface one "
                "on the camera's";
            return;
        }
    }
    // One the library's own discovery missed has most likely just gone: a single try for it.
    const auto read = address ? listened.privileges.find(*address) : listened.privileges.end();
    const std::optional<std::uint32_t> privilege =
        read != listened.privileges.end() ? read->second : ReadPrivilege(info.address, 1);
    if (!privilege) {
        info.state = Orvix::CameraState::Unreachable;
        info.reason = "it answers discovery but not a register read at " + info.address +
                      ": a firewall, or a route that does not lead to it, may stand between";
    } else if (Gvcp::Controlled(*privilege)) {
        info.state = Orvix::CameraState::InUse;
        info.reason = "another application, or another camera object, has control of it";
    }
}

std::vector<Listed> Discover(bool listUsb = true) {
    PrepareTransport();
    // Beside Aravis's discovery, not after it: both wait for answers at once.
    std::future<Heard> own = std::async(std::launch::async, Listen);
    std::vector<Listed> found;
    {
        const std::lock_guard<std::mutex> lock(SystemMutex());
        const TransportCall call;
        arv_update_device_list();
        const unsigned count = arv_get_n_devices();
        for (unsigned i = 0; i < count; ++i) {
            Listed listed;
            Orvix::CameraInfo& info = listed.info;
            const bool gige = Text(arv_get_device_protocol(i)) == "GigEVision";
            // Every other protocol (USB3 Vision, and Aravis's in-process "Fake" device) is a
            // standard camera.
            info.transport = gige ? Orvix::Transport::GigEVision : Orvix::Transport::USB3Vision;
            info.vendor = Text(arv_get_device_vendor(i));
            info.model = Text(arv_get_device_model(i));
            info.serial = Text(arv_get_device_serial_nbr(i));
            if (info.serial.empty()) {
                info.serial = Text(arv_get_device_id(i));
            }
            // Aravis gives no USB location: its physical identifier (the device's own GUID)
            // tells USB3 Vision devices apart instead.
            info.address =
                gige ? Text(arv_get_device_address(i)) : Text(arv_get_device_physical_id(i));
            info.guid = NameGuid(info.transport, info.vendor, info.model, info.serial);
            listed.connection = gige ? info.address : Text(arv_get_device_id(i));
            listed.manufacturerInfo = Text(arv_get_device_manufacturer_info(i));
            found.push_back(std::move(listed));
        }
    }
    const Heard heard = own.get();
    // Aravis lists what a malformed answer seems to say: it may read past a truncated one into an
    // earlier answer, and then lists that device at the malformed answer's address in place of
    // its own. A device heard only malformed from its address is the one the library's own
    // discovery heard soundly with the same identity, at that answer's address, or no device.
    const auto heardSoundly = [&](std::uint32_t address) {
        return std::any_of(heard.answers.begin(), heard.answers.end(),
                           [&](const Gvcp::Discovered& d) { return d.ack.address == address; });
    };
    found.erase(
        std::remove_if(found.begin(), found.end(),
                       [&](Listed& listed) {
                           Orvix::CameraInfo& info = listed.info;
                           const std::optional<std::uint32_t> address = ParseAddress(info.address);
                           const auto& bad = heard.malformed;
                           if (info.transport != Orvix::Transport::GigEVision || !address ||
                               std::find(bad.begin(), bad.end(), *address) == bad.end() ||
                               heardSoundly(*address)) {
                               return false;
                           }
                           const auto same = std::find_if(
                               heard.answers.begin(), heard.answers.end(),
                               [&](const Gvcp::Discovered& d) {
                                   return d.ack.serial == info.serial && d.ack.model == info.model;
                               });
                           if (same == heard.answers.end()) {
                               return true;
                           }
                           info.address = Gvcp::DottedAddress(same->ack.address);
                           listed.connection = info.address;
                           return false;
                       }),
        found.end());
    for (Listed& listed : found) {
        if (listed.info.transport == Orvix::Transport::GigEVision) {
            SetGigEState(listed.info, heard);
        }
    }
    // Aravis passes over a USB3 Vision device it may not open; listed, it can say why.
    std::vector<Orvix::CameraInfo> usb;
    if (listUsb) {
        usb = Usb::UnopenableDevices();
        const std::lock_guard<std::mutex> lock(Known().mutex);
        Known().usb = usb;
    } else {
        const std::lock_guard<std::mutex> lock(Known().mutex);
        usb = Known().usb;
    }
    for (Orvix::CameraInfo& info : usb) {
        Listed listed;
        listed.info = std::move(info);
        found.push_back(std::move(listed));
    }
    std::sort(found.begin(), found.end(), [](const Listed& a, const Listed& b) {
        return std::tie(a.info.transport, a.info.vendor, a.info.model, a.info.serial,
                        a.info.address) < std::tie(b.info.transport, b.info.vendor, b.info.model,
                                                   b.info.serial, b.info.address);
    });
    const unsigned simulated = SimulatedCount();
    for (unsigned i = 1; i <= simulated; ++i) {
        Listed listed;
        listed.info = SimulatedInfo(SimulatedModel::Standard, i);
        listed.simulatedIndex = i;
        found.push_back(std::move(listed));
    }
    const std::lock_guard<std::mutex> lock(Known().mutex);
    Known().last = found;
    return found;
}

std::optional<Listed> Find(const std::vector<Listed>& listed, const Orvix::ZetGuid& guid) {
    for (const Listed& entry : listed) {
        if (entry.info.guid == guid) {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<Orvix::CameraInfo> EnumerateCameras(bool listUsb) {
    std::vector<Orvix::CameraInfo> cameras;
    for (Listed& listed : Discover(listUsb)) {
        cameras.push_back(std::move(listed.info));
    }
    return cameras;
}

}  // namespace OrvixCamera

namespace Orvix {

std::vector<CameraInfo> EnumerateCameras() { return OrvixCamera::EnumerateCameras(true); }

void ForceCameraAddress(const CameraInfo& camera, std::string_view mac, std::string_view address,
                        std::string_view mask, std::string_view gateway) {
    const auto parse = [](std::string_view text, const char* what) {
        const std::optional<std::uint32_t> parsed = OrvixCamera::ParseAddress(std::string(text));
        if (!parsed) {
            throw std::invalid_argument(std::string("not a dotted IPv4 ") + what + ": " +
                                        std::string(text));
        }
        return *parsed;
    };
    const auto device = OrvixCamera::Gvcp::ParseMac(std::string(mac));
    if (!device) {
        throw std::invalid_argument("not a MAC address: " + std::string(mac));
    }
    const std::uint32_t newAddress = parse(address, "address");
    const std::uint32_t newMask = parse(mask, "mask");
    const std::uint32_t newGateway = parse(gateway, "gateway");
    if (camera.transport != Transport::GigEVision || camera.interfaceAddress.empty()) {
        throw std::invalid_argument("no interface is known to have found the camera " +
                                    camera.serial);
    }
    const std::uint32_t local = parse(camera.interfaceAddress, "interface address");
    if (!OrvixCamera::Gvcp::ForceAddress(local, *device, newAddress, newMask, newGateway,
                                         std::chrono::milliseconds(500), 2)) {
        throw std::runtime_error("the camera " + std::string(mac) + " did not acknowledge " +
                                 std::string(address) + " on " + camera.interfaceName + " (" +
                                 camera.interfaceAddress + ")");
    }
}

void SetSimulatedCameraCount(unsigned int count) {
    const std::lock_guard<std::mutex> lock(OrvixCamera::Known().mutex);
    OrvixCamera::Known().simulated = std::min(count, OrvixCamera::kSimulatedMax);
}

std::unique_ptr<Camera> CreateCamera(const ZetGuid& guid) {
    std::optional<OrvixCamera::Listed> listed;
    {
        const std::lock_guard<std::mutex> lock(OrvixCamera::Known().mutex);
        listed = OrvixCamera::Find(OrvixCamera::Known().last, guid);
    }
    // A device not seen by the last discovery may have appeared since.
    if (!listed) {
        listed = OrvixCamera::Find(OrvixCamera::Discover(), guid);
    }
    if (!listed) {
        throw std::invalid_argument("no camera has the identifier " + ToString(guid));
    }
    if (listed->info.transport == Transport::Simulated) {
        return std::make_unique<Camera>(listed->simulatedIndex);
    }
    auto device =
        OrvixCamera::NewAravisDevice(listed->info, listed->connection, listed->manufacturerInfo);
    if (listed->info.transport == Transport::GigEVision) {
        return std::unique_ptr<Camera>(new GigECamera(std::move(device)));
    }
    return std::unique_ptr<Camera>(new Camera(std::move(device)));
}

}  // namespace Orvix
