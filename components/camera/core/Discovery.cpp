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

#include "OrvixCamera.h"
#include "backends/aravis/AravisBackend.h"
#include "backends/aravis/Transport.h"
#include "backends/aravis/UsbAccess.h"
#include "backends/simulated/SimulatedBackend.h"
#include "core/Identity.h"
#include "core/LastDiscovery.h"
#include "gige/Gvcp.h"

namespace Orvix::Detail {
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

// How long a round listens for discovery answers, and how much longer it waits at most for the
// privilege reads of devices heard late: the round ends by then whatever the network brings.
constexpr std::chrono::milliseconds kListen(600);
constexpr std::chrono::milliseconds kReadGrace(300);

std::optional<std::uint32_t> ParseAddress(const std::string& dotted) {
    in_addr address{};
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return ntohl(address.s_addr);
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

// Why a GigE Vision device can or cannot be opened, from its discovery answer, from what others
// answered in the same round, and from its privilege register.
void SetGigEState(Orvix::CameraInfo& info, const Gvcp::Discovered& answer,
                  const std::vector<Gvcp::Discovered>& round) {
    if (!Gvcp::SameSubnet(answer.ack.address, answer.ack.mask, answer.interfaceAddress,
                          answer.interfaceMask)) {
        info.state = Orvix::CameraState::OtherSubnet;
        info.reason =
            "its address " + info.address + " (mask " + Gvcp::DottedAddress(answer.ack.mask) +
            ") is not on the subnet of the interface " + answer.interfaceName + " (" +
            info.interfaceAddress + ", mask " + Gvcp::DottedAddress(answer.interfaceMask) +
            "): give the camera an address on that subnet, or the interface one "
            "on the camera's";
        return;
    }
    // Two identities at one address: the one that answered a request sent to the address alone
    // is the one there; the others are not believed.
    const auto claims = [&](const Gvcp::Discovered& d) {
        return d.ack.address == answer.ack.address;
    };
    if (std::count_if(round.begin(), round.end(), claims) > 1 && !answer.confirmed) {
        const auto other = std::find_if(round.begin(), round.end(), [&](const Gvcp::Discovered& d) {
            return claims(d) && &d != &answer;
        });
        info.state = Orvix::CameraState::Unreachable;
        info.reason = "another device (MAC " + MacText(other->ack.mac) + ", serial " +
                      other->ack.serial + ") also claims the address " + info.address +
                      "; this answer came from " + Gvcp::DottedAddress(answer.source) +
                      " and the address itself does not answer as this device: two devices may "
                      "share the address, or this answer is forged";
        return;
    }
    if (!answer.privilege) {
        info.state = Orvix::CameraState::Unreachable;
        info.reason = "it answers discovery but not a register read at " + info.address +
                      ": a firewall, or a route that does not lead to it, may stand between";
    } else if (Gvcp::Controlled(*answer.privilege)) {
        info.state = Orvix::CameraState::InUse;
        info.reason = "another application, or another camera object, has control of it";
    }
}

Listed FromAnswer(const Gvcp::Discovered& answer, const std::vector<Gvcp::Discovered>& round) {
    Listed listed;
    Orvix::CameraInfo& info = listed.info;
    info.transport = Orvix::Transport::GigEVision;
    info.vendor = answer.ack.vendor;
    info.model = answer.ack.model;
    info.serial = answer.ack.serial;
    info.userId = answer.ack.userName;
    info.address = Gvcp::DottedAddress(answer.ack.address);
    info.guid = NameGuid(info.transport, info.vendor, info.model, info.serial);
    info.interfaceName = answer.interfaceName;
    info.interfaceAddress = Gvcp::DottedAddress(answer.interfaceAddress);
    info.interfaceMask = Gvcp::DottedAddress(answer.interfaceMask);
    info.macAddress = MacText(answer.ack.mac);
    listed.connection = info.address;
    listed.manufacturerInfo = answer.ack.manufacturerInfo;
    SetGigEState(info, answer, round);
    return listed;
}

std::vector<Listed> Discover(bool listUsb = true) {
    PrepareTransport();
    // GigE Vision devices come from the library's own round, whose time and size are bounded
    // whatever answers; Aravis's discovery listens until a second passes without an answer and
    // keeps every one. Aravis lists the other transports, beside the round.
    std::future<Gvcp::Round> own =
        std::async(std::launch::async, [] { return Gvcp::Discover(kListen, kReadGrace); });
    std::vector<Listed> found;
    {
        const std::lock_guard<std::mutex> lock(SystemMutex());
        const TransportCall call;
        // arv_get_n_devices counts the devices of the interfaces that are enabled only.
        arv_interface_update_device_list(arv_uv_interface_get_instance());
        arv_interface_update_device_list(arv_fake_interface_get_instance());
        const unsigned count = arv_get_n_devices();
        for (unsigned i = 0; i < count; ++i) {
            if (Text(arv_get_device_protocol(i)) == "GigEVision") {
                continue;
            }
            Listed listed;
            Orvix::CameraInfo& info = listed.info;
            // Every other protocol (USB3 Vision, and Aravis's in-process "Fake" device) is a
            // standard camera.
            info.transport = Orvix::Transport::USB3Vision;
            info.vendor = Text(arv_get_device_vendor(i));
            info.model = Text(arv_get_device_model(i));
            info.serial = Text(arv_get_device_serial_nbr(i));
            if (info.serial.empty()) {
                info.serial = Text(arv_get_device_id(i));
            }
            // Aravis gives no USB location: its physical identifier (the device's own GUID)
            // tells USB3 Vision devices apart instead.
            info.address = Text(arv_get_device_physical_id(i));
            info.guid = NameGuid(info.transport, info.vendor, info.model, info.serial);
            listed.connection = Text(arv_get_device_id(i));
            listed.manufacturerInfo = Text(arv_get_device_manufacturer_info(i));
            found.push_back(std::move(listed));
        }
    }
    const Gvcp::Round round = own.get();
    for (const Gvcp::Discovered& answer : round.devices) {
        found.push_back(FromAnswer(answer, round.devices));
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
    // Where a forged answer copies a device's identity, the one not flagged is the device.
    std::optional<Listed> found;
    for (const Listed& entry : listed) {
        if (entry.info.guid == guid &&
            (!found || found->info.state == Orvix::CameraState::Unreachable)) {
            found = entry;
        }
    }
    return found;
}

}  // namespace

std::vector<Orvix::CameraInfo> LastDiscoveredGigE() {
    std::vector<Orvix::CameraInfo> gige;
    const std::lock_guard<std::mutex> lock(Known().mutex);
    for (const Listed& listed : Known().last) {
        if (listed.info.transport == Orvix::Transport::GigEVision) {
            gige.push_back(listed.info);
        }
    }
    return gige;
}

std::vector<Orvix::CameraInfo> EnumerateCameras(bool listUsb) {
    std::vector<Orvix::CameraInfo> cameras;
    for (Listed& listed : Discover(listUsb)) {
        cameras.push_back(std::move(listed.info));
    }
    return cameras;
}

}  // namespace Orvix::Detail

namespace Orvix {

std::vector<CameraInfo> EnumerateCameras() { return Orvix::Detail::EnumerateCameras(true); }

void ForceCameraAddress(const CameraInfo& camera, std::string_view mac, std::string_view address,
                        std::string_view mask, std::string_view gateway) {
    const auto parse = [](std::string_view text, const char* what) {
        const std::optional<std::uint32_t> parsed = Orvix::Detail::ParseAddress(std::string(text));
        if (!parsed) {
            throw std::invalid_argument(std::string("not a dotted IPv4 ") + what + ": " +
                                        std::string(text));
        }
        return *parsed;
    };
    const auto device = Orvix::Detail::Gvcp::ParseMac(std::string(mac));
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
    if (!Orvix::Detail::Gvcp::ForceAddress(local, *device, newAddress, newMask, newGateway,
                                           std::chrono::milliseconds(500), 2)) {
        throw std::runtime_error("the camera " + std::string(mac) + " did not acknowledge " +
                                 std::string(address) + " on " + camera.interfaceName + " (" +
                                 camera.interfaceAddress + ")");
    }
    // Anyone on the network can acknowledge: the device is believed moved once it answers there.
    if (!Orvix::Detail::Gvcp::AnswersAt(newAddress, *device, std::chrono::milliseconds(200),
                                        std::chrono::milliseconds(1500))) {
        throw std::runtime_error("the camera " + std::string(mac) + " was acknowledged at " +
                                 std::string(address) + " but does not answer there");
    }
}

void SetSimulatedCameraCount(unsigned int count) {
    const std::lock_guard<std::mutex> lock(Orvix::Detail::Known().mutex);
    Orvix::Detail::Known().simulated = std::min(count, Orvix::Detail::kSimulatedMax);
}

namespace Detail {

// The constructors from a device are the camera classes' own; this friend reaches them.
struct CameraMaker {
    static std::unique_ptr<Camera> Make(std::shared_ptr<CameraDevice> device, Transport transport) {
        if (transport == Transport::GigEVision) {
            return std::unique_ptr<Camera>(new GigECamera(std::move(device)));
        }
        return std::unique_ptr<Camera>(new Camera(std::move(device)));
    }
};

}  // namespace Detail

std::unique_ptr<Camera> CreateCamera(const ZetGuid& guid) {
    std::optional<Orvix::Detail::Listed> listed;
    {
        const std::lock_guard<std::mutex> lock(Orvix::Detail::Known().mutex);
        listed = Orvix::Detail::Find(Orvix::Detail::Known().last, guid);
    }
    // A device not seen by the last discovery may have appeared since.
    if (!listed) {
        listed = Orvix::Detail::Find(Orvix::Detail::Discover(), guid);
    }
    if (!listed) {
        throw std::invalid_argument("no camera has the identifier " + ToString(guid));
    }
    if (listed->info.transport == Transport::Simulated) {
        return std::make_unique<Camera>(listed->simulatedIndex);
    }
    return Detail::CameraMaker::Make(
        Orvix::Detail::NewAravisDevice(listed->info, listed->connection, listed->manufacturerInfo),
        listed->info.transport);
}

}  // namespace Orvix
