// USB3 Vision devices that Aravis cannot list because their device node cannot be opened, and USB
// arrivals and departures for the watch: through libusb, GLib-free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvixCamera.h"

namespace Orvix::Detail::Usb {

// What libusb tells of a device without opening it.
struct Description {
    std::uint16_t vendor = 0, product = 0;
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;  // the path from the root hub
    // Each interface's class and subclass.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> interfaces;
};

// The USB3 Vision device control interface: miscellaneous class, subclass 5.
constexpr std::uint8_t kUsb3VisionClass = 0xEF;
constexpr std::uint8_t kUsb3VisionSubclass = 0x05;

bool IsUsb3Vision(const Description& device);

// "usb:<bus>-<port>.<port>...", the device's place on the bus.
std::string Location(const Description& device);

// The listing of a USB3 Vision device whose opening failed with the libusb error `openResult`
// (LIBUSB_ERROR_ACCESS: no permission to its node), with the udev rule that grants access;
// nothing for another device, or one that opened (Aravis lists that itself), or another error.
std::optional<Orvix::CameraInfo> Unopenable(const Description& device, int openResult);

// The USB3 Vision devices that are present but cannot be opened for lack of rights. Empty where
// libusb cannot start.
std::vector<Orvix::CameraInfo> UnopenableDevices();

// Calls `changed` (on a thread of its own) whenever a USB device arrives or departs, until
// destroyed; Start gives nothing where libusb has no hot-plug support here.
class HotPlug {
  public:
    static std::unique_ptr<HotPlug> Start(std::function<void()> changed);
    ~HotPlug();
    HotPlug(const HotPlug&) = delete;
    HotPlug& operator=(const HotPlug&) = delete;

    struct State;

  private:
    explicit HotPlug(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace Orvix::Detail::Usb

namespace Orvix::Detail {

// Orvix::EnumerateCameras, with the USB devices listed NoAccess by the last listing that looked
// at USB unless `listUsb`: for the watch's rounds while hot-plug tells it nothing of USB changed.
std::vector<Orvix::CameraInfo> EnumerateCameras(bool listUsb);

}  // namespace Orvix::Detail
