// Which USB devices are listed as USB3 Vision cameras that cannot be opened, and with what: from
// made-up descriptions and open results, without any USB device.
#include <libusb.h>

#include <gtest/gtest.h>

#include <string>

#include "backends/aravis/UsbAccess.h"

namespace {

using Orvix::Detail::Usb::Description;

// Builds a fixed device, vendor 1ab2 at ports 1 then 4 of bus 2, so that tests differ only in the
// interfaces, given as class and subclass pairs, unless they change a field afterwards.
Description Device(std::vector<std::pair<std::uint8_t, std::uint8_t>> interfaces) {
    Description device;
    device.vendor = 0x1ab2;
    device.product = 0x0001;
    device.bus = 2;
    device.ports = {1, 4};
    device.interfaces = std::move(interfaces);
    return device;
}

struct Case {
    const char* what;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> interfaces;
    int openResult;
    bool listed;
};

// A device is listed only when two things hold together: some interface has class 0xEF with
// subclass 0x05, and opening failed with LIBUSB_ERROR_ACCESS. The refused rows each break one of
// them, so a check that looked at the class alone, or took any failure as a lack of permission,
// would fail here.
TEST(UsbAccess, OnlyAUsb3VisionDeviceThatMayNotBeOpenedIsListed) {
    const Case cases[] = {
        {"USB3 Vision, permission denied", {{0xEF, 0x05}}, LIBUSB_ERROR_ACCESS, true},
        {"USB3 Vision among other interfaces",
         {{0x03, 0x01}, {0xEF, 0x05}},
         LIBUSB_ERROR_ACCESS,
         true},
        {"USB3 Vision, opened", {{0xEF, 0x05}}, LIBUSB_SUCCESS, false},
        {"USB3 Vision, busy", {{0xEF, 0x05}}, LIBUSB_ERROR_BUSY, false},
        {"USB3 Vision, gone meanwhile", {{0xEF, 0x05}}, LIBUSB_ERROR_NO_DEVICE, false},
        {"miscellaneous class, another subclass", {{0xEF, 0x02}}, LIBUSB_ERROR_ACCESS, false},
        {"another class, subclass 5", {{0x0E, 0x05}}, LIBUSB_ERROR_ACCESS, false},
        {"no interfaces known", {}, LIBUSB_ERROR_ACCESS, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orvix::Detail::Usb::Unopenable(Device(c.interfaces), c.openResult).has_value(),
                  c.listed)
            << c.what;
    }
}

TEST(UsbAccess, TheListingSaysNoAccessWithTheUdevRuleForItsVendor) {
    const auto info = Orvix::Detail::Usb::Unopenable(Device({{0xEF, 0x05}}), LIBUSB_ERROR_ACCESS);
    // Stops the test when nothing is listed, since the lines below dereference the result.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->state, Orvix::CameraState::NoAccess);
    EXPECT_EQ(info->transport, Orvix::Transport::USB3Vision);
    EXPECT_EQ(info->address, "usb:2-1.4");
    // The rule carries the vendor 0x1ab2 as four lowercase hex digits without a prefix.
    EXPECT_NE(info->reason.find("SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"1ab2\", TAG+=\"uaccess\""),
              std::string::npos)
        << info->reason;
    EXPECT_NE(info->reason.find("udevadm control --reload"), std::string::npos);
    // The same place on the bus, the same identifier; another place, another.
    const auto again = Orvix::Detail::Usb::Unopenable(Device({{0xEF, 0x05}}), LIBUSB_ERROR_ACCESS);
    EXPECT_EQ(again->guid, info->guid);
    Description moved = Device({{0xEF, 0x05}});
    // Only the last port differs, so the identifier has to depend on the port path and not just on
    // vendor, product and bus.
    moved.ports = {1, 5};
    EXPECT_NE(Orvix::Detail::Usb::Unopenable(moved, LIBUSB_ERROR_ACCESS)->guid, info->guid);
}

TEST(UsbAccess, LocationsNameTheBusAndThePortPath) {
    Description root = Device({});
    // Without ports the bus stands alone with no dash; a dash precedes the first port, and dots
    // separate further ones, as in usb:2-1.4.
    root.ports = {};
    EXPECT_EQ(Orvix::Detail::Usb::Location(root), "usb:2");
    root.ports = {3};
    EXPECT_EQ(Orvix::Detail::Usb::Location(root), "usb:2-3");
}

}  // namespace
