/*
 * Keeps the process's live cameras and lets callers reach one by token instead of by address.
 * Registering enters a shared record under the camera's address, and binding hands out a token
 * that leads to that record weakly. A BoundCall turns the token back into the record and holds its
 * shared lock until destroyed. Unregistering takes the record out, marks it gone, runs the retire
 * step and then takes the same lock exclusively, which waits for the calls under way. The
 * registry's mutex guards both maps, the token counter and the gone mark.
 */
#include "core/CameraRegistry.h"

#include "core/CameraDevice.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace Orvix::Detail {

struct LiveCamera {
    Camera* camera = nullptr;
    CameraDevice* device = nullptr;
    Transport transport = Transport::Simulated;
    bool gone = false;  // under the registry's mutex
    std::shared_mutex calls;
};

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<const Camera*, std::shared_ptr<LiveCamera>> cameras;
    // Weak, so that a forgotten binding does not keep a record alive.
    std::unordered_map<std::uint64_t, std::weak_ptr<LiveCamera>> bindings;
    // Counts up from 1: 0 is left to mean no camera, and a token is not handed out twice.
    std::uint64_t nextToken = 1;
};

Registry& Cameras() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterCamera(Camera& camera, CameraDevice& device) {
    auto live = std::make_shared<LiveCamera>();
    live->camera = &camera;
    live->device = &device;
    live->transport = device.Describe().info.transport;
    Registry& registry = Cameras();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    registry.cameras[&camera] = std::move(live);
}

// The registry's mutex is released before retire and the wait, so other cameras can still be bound
// and called meanwhile.
void UnregisterCamera(Camera& camera, const std::function<void()>& retire) {
    std::shared_ptr<LiveCamera> live;
    {
        Registry& registry = Cameras();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.cameras.find(&camera);
        if (found != registry.cameras.end()) {
            live = std::move(found->second);
            registry.cameras.erase(found);
            live->gone = true;
        }
    }
    retire();
    if (live != nullptr) {
        // Granted once the last shared holder lets go; live is declared earlier, so the mutex
        // outlives this lock.
        const std::unique_lock<std::shared_mutex> drained(live->calls);
    }
}

std::uint64_t BindCamera(const Camera* camera) {
    Registry& registry = Cameras();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.cameras.find(camera);
    if (found == registry.cameras.end()) {
        return 0;
    }
    // Bindings of destroyed cameras are dropped as tokens are handed out.
    for (auto it = registry.bindings.begin(); it != registry.bindings.end();) {
        it = it->second.expired() ? registry.bindings.erase(it) : std::next(it);
    }
    const std::uint64_t token = registry.nextToken++;
    registry.bindings[token] = found->second;
    return token;
}

void UnbindCamera(std::uint64_t token) {
    Registry& registry = Cameras();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    registry.bindings.erase(token);
}

BoundCall::BoundCall(std::uint64_t token) {
    Registry& registry = Cameras();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.bindings.find(token);
    if (found == registry.bindings.end()) {
        return;
    }
    std::shared_ptr<LiveCamera> live = found->second.lock();
    // A call under way can keep the record alive after unregistering, so an unexpired binding
    // alone does not prove the camera is there.
    if (live == nullptr || live->gone) {
        return;
    }
    // Unregistering marks the camera gone under the registry's mutex before it waits for calls,
    // so this never waits.
    live->calls.lock_shared();
    m_live = std::move(live);
    m_camera = m_live->camera;
}

void BoundCall::PanelWrite(std::string_view name, std::string_view value) const {
    m_live->device->WriteByName(name, value, CameraDevice::Caller::Panel);
}

void BoundCall::PanelWrite(std::string_view name, double value) const {
    m_live->device->WriteByName(name, value, CameraDevice::Caller::Panel);
}

void BoundCall::PanelRequireLive() const {
    if (m_live->device->LostNow()) {
        const CameraInfo& info = m_live->device->Describe().info;
        throw DeviceLost("the camera " + info.model + " (" + info.serial +
                         ") was lost: it no longer answers");
    }
}

SettingsReport BoundCall::PanelReconnect() const {
    CameraDevice& device = *m_live->device;
    if (device.IsOpen() && !device.LostNow()) {
        return {};
    }
    // The mode is read before Close, while the core still describes the opening being replaced.
    const AccessMode mode = device.OpenedReadOnly() ? AccessMode::ReadOnly : AccessMode::Control;
    m_camera->Close();
    m_camera->Open(mode);
    return m_camera->LastReplayReport();
}

std::vector<FeatureInfo> BoundCall::PanelTree() const {
    return m_live->device->Tree(false, CameraDevice::Caller::Panel);
}

Transport BoundCall::DeviceTransport() const {
    return m_live != nullptr ? m_live->transport : Transport::Simulated;
}

// Unlocks while m_live still holds the record, and with it the mutex; the member is released only
// after this body.
BoundCall::~BoundCall() {
    if (m_live != nullptr) {
        m_live->calls.unlock_shared();
    }
}

}  // namespace Orvix::Detail
