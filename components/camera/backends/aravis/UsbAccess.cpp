/*
 * Finds USB3 Vision devices whose device node this user may not open, and reports USB arrivals and
 * departures, both through libusb. A listing reads each device's descriptors into a Description,
 * tries to open those that look like USB3 Vision, and turns a refusal into a CameraInfo with the
 * reason and the remedy. The hot-plug watch runs apart from that, with its own libusb context and
 * its own thread. Its State sits on the heap because the callback and the thread keep its plain
 * address until the destructor has joined the thread.
 */
#include "backends/aravis/UsbAccess.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "core/Identity.h"

namespace Orvix::Detail::Usb {
namespace {

// Four lower-case digits with leading zeros, so that 0x5a gives "005a", the form a udev rule
// compares idVendor with.
std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// One libusb context for one use; nothing where libusb cannot start (no USB here at all).
struct Context {
    libusb_context* context = nullptr;
    Context() {
        if (libusb_init(&context) != 0) {
            context = nullptr;
        }
    }
    ~Context() {
        // To libusb a null context means its default one, which is not this object's to end.
        if (context != nullptr) {
            libusb_exit(context);
        }
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

// Works from descriptors and leaves the device closed. It gives nothing if the device descriptor
// cannot be read; without a configuration it gives a description with no interfaces, which
// IsUsb3Vision then turns down.
std::optional<Description> Describe(libusb_device* device) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != 0) {
        return std::nullopt;
    }
    Description description;
    description.vendor = descriptor.idVendor;
    description.product = descriptor.idProduct;
    description.bus = libusb_get_bus_number(device);
    std::uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    // Zero or a negative error code leaves the path empty, and Location then names the bus alone.
    if (depth > 0) {
        description.ports.assign(ports, ports + depth);
    }
    libusb_config_descriptor* config = nullptr;
    // A device that is not configured has no active configuration, so its first one stands in.
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0) {
        return description;
    }
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        // An interface adds one pair for each of its alternate settings, so the class is found
        // whichever setting carries it.
        for (int a = 0; a < interface.num_altsetting; ++a) {
            description.interfaces.emplace_back(interface.altsetting[a].bInterfaceClass,
                                                interface.altsetting[a].bInterfaceSubClass);
        }
    }
    libusb_free_config_descriptor(config);
    return description;
}

}  // namespace

bool IsUsb3Vision(const Description& device) {
    return std::any_of(device.interfaces.begin(), device.interfaces.end(), [](const auto& i) {
        return i.first == kUsb3VisionClass && i.second == kUsb3VisionSubclass;
    });
}

// Bus 2 with ports 1 and 4 gives "usb:2-1.4".
std::string Location(const Description& device) {
    std::string text = "usb:" + std::to_string(device.bus);
    for (std::size_t i = 0; i < device.ports.size(); ++i) {
        text += (i == 0 ? '-' : '.') + std::to_string(device.ports[i]);
    }
    return text;
}

// Decides from the description and the error code alone, without touching USB.
std::optional<Orvix::CameraInfo> Unopenable(const Description& device, int openResult) {
    if (!IsUsb3Vision(device) || openResult != LIBUSB_ERROR_ACCESS) {
        return std::nullopt;
    }
    const std::string vendor = Hex4(device.vendor);
    const std::string product = Hex4(device.product);
    Orvix::CameraInfo info{};
    info.transport = Orvix::Transport::USB3Vision;
    info.vendor = "USB " + vendor;
    info.model = "USB3 Vision device " + vendor + ":" + product;
    // Its serial number needs an open device: the place on the bus stands for it.
    info.address = Location(device);
    // The GUID below is made from this, so the same camera in another port is listed as another
    // one.
    info.serial = info.address;
    info.guid = NameGuid(info.transport, info.vendor, info.model, info.serial);
    info.state = Orvix::CameraState::NoAccess;
    info.reason = "this user may not open its device node (" + info.address +
                  R"(): install a udev rule such as SUBSYSTEM=="usb", ATTRS{idVendor}==")" +
                  vendor +
                  R"(", TAG+="uaccess", MODE="0660", GROUP="plugdev" in )"
                  "/etc/udev/rules.d/90-usb3vision.rules, run udevadm control --reload && "
                  "udevadm trigger, and plug the camera in again";
    return info;
}

std::vector<Orvix::CameraInfo> UnopenableDevices() {
    std::vector<Orvix::CameraInfo> found;
    const Context usb;
    if (usb.context == nullptr) {
        return found;
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(usb.context, &devices);
    for (ssize_t i = 0; i < count; ++i) {
        const std::optional<Description> description = Describe(devices[i]);
        if (!description || !IsUsb3Vision(*description)) {
            continue;
        }
        libusb_device_handle* handle = nullptr;
        // Opened just to learn the result; the handle is closed at once so that the device is free
        // for its real user.
        const int opened = libusb_open(devices[i], &handle);
        if (handle != nullptr) {
            libusb_close(handle);
        }
        if (std::optional<Orvix::CameraInfo> info = Unopenable(*description, opened)) {
            found.push_back(std::move(*info));
        }
    }
    // A negative count is an error: the loop above has not run and there is no list to free. The 1
    // also drops the list's references to its devices.
    if (count >= 0) {
        libusb_free_device_list(devices, 1);
    }
    return found;
}

struct HotPlug::State {
    Context usb;
    std::function<void()> changed;
    libusb_hotplug_callback_handle callback = 0;
    std::atomic<bool> stop{false};
    std::thread events;
};

namespace {

// Runs on the events thread. What `changed` calls must not destroy the HotPlug, whose destructor
// joins that same thread.
int LIBUSB_CALL Notify(libusb_context*, libusb_device*, libusb_hotplug_event, void* user) {
    static_cast<HotPlug::State*>(user)->changed();
    return 0;  // stay registered
}

}  // namespace

std::unique_ptr<HotPlug> HotPlug::Start(std::function<void()> changed) {
    auto state = std::make_unique<State>();
    if (state->usb.context == nullptr || libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) {
        return nullptr;
    }
    // Set before the callback is registered, since Notify calls it without a check.
    state->changed = std::move(changed);
    const auto events = static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                          LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
    // Without the enumerate flag, devices already plugged in are not reported, just later changes.
    if (libusb_hotplug_register_callback(state->usb.context, events, LIBUSB_HOTPLUG_NO_FLAGS,
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                         LIBUSB_HOTPLUG_MATCH_ANY, Notify, state.get(),
                                         &state->callback) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    State* s = state.get();
    s->events = std::thread([s] {
        while (!s->stop) {
            // Callbacks run from here; the stop wakes it through libusb_interrupt_event_handler.
            timeval wait{1, 0};
            libusb_handle_events_timeout_completed(s->usb.context, &wait, nullptr);
        }
    });
    return std::unique_ptr<HotPlug>(new HotPlug(std::move(state)));
}

HotPlug::HotPlug(std::unique_ptr<State> state) : m_state(std::move(state)) {}

HotPlug::~HotPlug() {
    // The order matters: the flag is set before the wake-up, so the woken loop sees it and ends,
    // and the thread is joined before m_state goes and its context with it. Without the interrupt
    // the join could wait out the loop's one-second timeout.
    m_state->stop = true;
    libusb_hotplug_deregister_callback(m_state->usb.context, m_state->callback);
    libusb_interrupt_event_handler(m_state->usb.context);
    if (m_state->events.joinable()) {
        m_state->events.join();
    }
}

}  // namespace Orvix::Detail::Usb
