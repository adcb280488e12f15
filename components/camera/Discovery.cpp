// Discovery through Aravis, the simulated devices the host asked for, and cameras made from a
// listed identifier.
#include <arv.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "AravisBackend.h"
#include "Identity.h"
#include "OrvixCamera.h"
#include "SimulatedBackend.h"
#include "Transport.h"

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

std::vector<Listed> Discover() {
    PrepareTransport();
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
}  // namespace OrvixCamera

namespace Orvix {

std::vector<CameraInfo> EnumerateCameras() {
    std::vector<CameraInfo> cameras;
    for (OrvixCamera::Listed& listed : OrvixCamera::Discover()) {
        cameras.push_back(std::move(listed.info));
    }
    return cameras;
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
