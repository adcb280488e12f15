// Orvix camera library: discovery, watching cameras come and go, cameras made from an
// identifier, and the library's switches. Part of OrvixCamera.h, which includes every part; each
// part stands alone.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixExport.h"
#include "OrvixIdentifiers.h"

namespace Orvix {

class Camera;

enum class Transport { Simulated, GigEVision, USB3Vision };

// Whether a listed device can be opened now, and if not, why.
enum class CameraState {
    Available,
    InUse,        // another application (or another camera object) has control of it
    OtherSubnet,  // it answers discovery, but its address is not on the interface's subnet
    Unreachable,  // it answers discovery, but not a register read; or its address is claimed by
                  // another identity too and does not answer as this one (`reason` says which)
    NoAccess,     // its USB device node cannot be opened (permissions): `reason` has the udev rule
};

// One device as discovery lists it. `address` is the dotted IPv4 address a GigE Vision device
// answered discovery from; for a USB3 Vision device Aravis lists, Aravis's physical identifier of
// it (its USB3 Vision GUID; Aravis gives no USB bus location); for one listed NoAccess, its place
// on the bus ("usb:2-1.4"); empty for a simulated one. `reason` says in words why a device that
// is not Available cannot be opened. `interfaceName` and `interfaceAddress` (dotted IPv4) name
// the local interface a GigE Vision device answered on, when the library's own discovery heard
// it; empty otherwise.
struct CameraInfo {
    ZetGuid guid;
    Transport transport;
    std::string vendor, model, serial, userId, address;
    // Initialized here so that brace lists of the fields above need not name these.
    CameraState state = CameraState::Available;
    std::string reason{};
    std::string interfaceName{}, interfaceAddress{};
    // A GigE Vision device's MAC address ("01:23:45:67:89:ab") as its discovery answer gave it,
    // for ForceCameraAddress; empty where the library's own discovery did not hear it.
    std::string macAddress{};
    // The dotted mask of that interface's address; empty where interfaceAddress is.
    std::string interfaceMask{};
};

// Every GigE Vision and USB3 Vision device that answers, then the simulated devices asked for,
// in an order that stays the same from call to call. GigE Vision discovery listens 0.6 s, and
// waits at most 0.3 s more for late answers, whatever answers on the network.
ORVIX_CAMERA_API std::vector<CameraInfo> EnumerateCameras();

// Gives the GigE Vision device of `mac` ("01:23:45:67:89:ab") found as `camera` the address,
// mask and gateway (dotted IPv4) until it restarts, with the protocol's FORCEIP command, sent
// only on the interface that found it (camera.interfaceAddress). For a device on another subnet,
// or one to move to a free address. Throws std::invalid_argument for text that is no MAC or
// address, or a camera of no known interface; std::runtime_error when the device does not
// acknowledge, or acknowledges but does not then answer at the new address. A new discovery
// lists it at its new address.
ORVIX_CAMERA_API void ForceCameraAddress(const CameraInfo& camera, std::string_view mac,
                                         std::string_view address, std::string_view mask,
                                         std::string_view gateway);

enum class CameraEvent { Arrived, Departed };

namespace Detail {
struct WatchState;
}  // namespace Detail

// Reports cameras that come and go until it is destroyed. Destruction stops the watch and waits
// for a discovery round or callback under way (a round takes under a second), unless it happens
// on the watch's own thread, from the callback: then the watch ends once the callback returns.
class ORVIX_CAMERA_API CameraWatch {
  public:
    ~CameraWatch();
    CameraWatch(const CameraWatch&) = delete;
    CameraWatch& operator=(const CameraWatch&) = delete;

  private:
    friend ORVIX_CAMERA_API std::unique_ptr<CameraWatch> WatchCameras(
        std::function<void(const CameraInfo&, CameraEvent)>, std::chrono::milliseconds);
    explicit CameraWatch(std::shared_ptr<Detail::WatchState> state);
    std::shared_ptr<Detail::WatchState> m_state;
};

// Calls `callback` on the watch's own thread, one call at a time, for each camera that appears
// (Arrived) or disappears (Departed) between discovery rounds, cameras told apart by `guid`. The
// first round announces every camera present as Arrived. Each round is a whole discovery, as
// EnumerateCameras makes, started every `period` (or as soon as the last ends, when it took
// longer): GigE Vision devices are found by broadcast, which listens 0.6 s itself, and
// USB3 Vision devices by the same discovery; where libusb has hot-plug support, a USB device's
// arrival or departure starts the next round at once instead of at the period (libusb's event
// thread of the watch's own; without that support the period alone paces the rounds). Each
// CameraInfo is as that round found it, its state included. Exceptions the callback throws are
// dropped; an empty callback throws std::invalid_argument.
ORVIX_CAMERA_API std::unique_ptr<CameraWatch> WatchCameras(
    std::function<void(const CameraInfo&, CameraEvent)> callback,
    std::chrono::milliseconds period = std::chrono::seconds(1));

// The camera of a listed identifier, not yet open: a GigECamera for a GigE Vision device, a
// Camera otherwise. An identifier that names no device throws std::invalid_argument.
ORVIX_CAMERA_API std::unique_ptr<Camera> CreateCamera(const ZetGuid& guid);

// How many simulated devices discovery lists (none unless asked for). Without this call the
// count comes from ORVIX_SIMULATED_CAMERAS, for a host that cannot be changed.
ORVIX_CAMERA_API void SetSimulatedCameraCount(unsigned int count);

// Whether the transport's own messages (Aravis and GLib log lines of the camera library) reach
// stderr. Off unless asked for, here or with ORVIX_CAMERA_MESSAGES=1.
ORVIX_CAMERA_API void ShowTransportMessages(bool show);

}  // namespace Orvix
