// The camera objects alive in the process, and bindings to them for code that holds a camera by
// its address (the managed camera module, through the entry): a binding's token names one camera
// object, never a later one made at the same address, and a call made through it holds the camera
// for the call's length, so that destroying the camera waits for calls under way and then fails
// the later ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "OrvixCamera.h"

namespace Orvix::Detail {

class CameraDevice;
struct LiveCamera;

// Each Camera registers itself when made. Unregistering refuses new calls through its bindings,
// runs `retire` (which ends waits under way), then waits for calls under way to end.
void RegisterCamera(Camera& camera, CameraDevice& device);
void UnregisterCamera(Camera& camera, const std::function<void()>& retire);

// A token for the live camera object at that address; 0 when there is none.
ORVIX_CAMERA_API std::uint64_t BindCamera(const Camera* camera);
ORVIX_CAMERA_API void UnbindCamera(std::uint64_t token);

// One call through a binding. HostCamera() is null when the token is unknown or its camera is gone.
class ORVIX_CAMERA_API BoundCall {
  public:
    explicit BoundCall(std::uint64_t token);
    ~BoundCall();
    BoundCall(const BoundCall&) = delete;
    BoundCall& operator=(const BoundCall&) = delete;

    Camera* HostCamera() const { return m_camera; }
    // The control panel's writes by name and its feature tree, under the panel's rules: it never
    // starts, stops or reconfigures the host's acquisition. Only while HostCamera() is not null.
    void PanelWrite(std::string_view name, std::string_view value) const;
    void PanelWrite(std::string_view name, double value) const;
    std::vector<FeatureInfo> PanelTree() const;
    // Throws DeviceLost when the device is known lost now; never waits for the camera's turn.
    void PanelRequireLive() const;
    // A lost camera opened again, as the host would: Close, then Open in the mode it had, with
    // the settings replayed. Nothing is done to a camera that is open and not lost. The replay's
    // report.
    SettingsReport PanelReconnect() const;
    // How the camera reaches its device; meaningful only while HostCamera() is not null.
    Transport DeviceTransport() const;

  private:
    std::shared_ptr<LiveCamera> m_live;
    Camera* m_camera = nullptr;
};

}  // namespace Orvix::Detail
