// A camera's persistent address and DHCP, written to a fake GigE Vision camera and read back from
// the fake's own bootstrap registers.
#include <arv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "CameraLookup.h"
#include "GvcpResponder.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"

namespace {

// The public protocol's bootstrap registers.
constexpr std::uint32_t kCurrentConfiguration = 0x0014;
// A register holds its IPv4 address as one 32-bit number, first octet on top: 192, 168, 7, 20 read
// back as 0xc0a80714.
constexpr std::uint32_t kPersistentAddress = 0x064C;
constexpr std::uint32_t kPersistentMask = 0x065C;
constexpr std::uint32_t kPersistentGateway = 0x066C;
// Bits 31 and 30 counted from the most significant: the lowest two.
constexpr std::uint32_t kPersistentBit = 0x1;
constexpr std::uint32_t kDhcpBit = 0x2;

class IpConfiguration : public testing::Test {
  protected:
    void SetUp() override {
        ORVIX_REQUIRE_PRIVATE_NETWORK();
        m_fake = arv_gv_fake_camera_new("127.0.0.10", "ORVX-IP1");
        ASSERT_NE(m_fake, nullptr);
        auto camera = OrvixTest::FakeBySerial("ORVX-IP1");
        ASSERT_NE(camera, nullptr);
        // release() gives up the base pointer so that m_camera owns the same object as a
        // GigECamera; a camera of another type makes the cast null and the next check fail.
        m_camera.reset(dynamic_cast<Orvix::GigECamera*>(camera.release()));
        ASSERT_NE(m_camera, nullptr);
    }
    void TearDown() override {
        // The camera goes first, while the fake it talks to still exists. TearDown also runs after
        // a SetUp that stopped early, hence the null check below.
        m_camera.reset();
        if (m_fake != nullptr) {
            g_object_unref(m_fake);
        }
    }
    // Reads the fake's memory directly, not through m_camera, so the tests see what reached the
    // device and not what the library believes it wrote.
    std::uint32_t Register(std::uint32_t address) const {
        guint32 value = 0;
        EXPECT_TRUE(arv_fake_camera_read_register(arv_gv_fake_camera_get_fake_camera(m_fake),
                                                  address, &value));
        return value;
    }

    ArvGvFakeCamera* m_fake = nullptr;
    std::unique_ptr<Orvix::GigECamera> m_camera;
};

TEST_F(IpConfiguration, PersistentAddressThenDhcpReachTheDevice) {
    m_camera->Open();
    m_camera->SetPersistentAddress("192.168.7.20", "255.255.255.0", "192.168.7.1");
    EXPECT_EQ(Register(kPersistentAddress), 0xc0a80714u);
    EXPECT_EQ(Register(kPersistentMask), 0xffffff00u);
    EXPECT_EQ(Register(kPersistentGateway), 0xc0a80701u);
    // Both mode bits are compared at once: equality with one of them proves the other is clear,
    // while the register's remaining bits are left out.
    EXPECT_EQ(Register(kCurrentConfiguration) & (kPersistentBit | kDhcpBit), kPersistentBit);

    m_camera->UseDhcp();
    EXPECT_EQ(Register(kCurrentConfiguration) & (kPersistentBit | kDhcpBit), kDhcpBit);
    // The persistent address stays stored for a later switch back.
    EXPECT_EQ(Register(kPersistentAddress), 0xc0a80714u);
}

TEST_F(IpConfiguration, WhatCannotBeAnAddressIsRefusedBeforeTheDeviceIsWritten) {
    m_camera->Open();
    const std::uint32_t before = Register(kPersistentAddress);
    struct Case {
        const char *address, *mask, *gateway;
    };
    // Rows in order: an octet above 255, a mask with a gap in its ones, an empty mask, the
    // subnet's own address (host part 0), its broadcast address (host part 255), a gateway on
    // another subnet (third octet 8 against 7 under a 24-bit mask), and a gateway that is no
    // number.
    for (const Case& c : {Case{"192.168.7.300", "255.255.255.0", "0.0.0.0"},
                          Case{"192.168.7.20", "255.0.255.0", "0.0.0.0"},
                          Case{"192.168.7.20", "0.0.0.0", "0.0.0.0"},
                          Case{"192.168.7.0", "255.255.255.0", "0.0.0.0"},
                          Case{"192.168.7.255", "255.255.255.0", "0.0.0.0"},
                          Case{"192.168.7.20", "255.255.255.0", "192.168.8.1"},
                          Case{"192.168.7.20", "255.255.255.0", "gateway"}}) {
        EXPECT_THROW(m_camera->SetPersistentAddress(c.address, c.mask, c.gateway),
                     std::invalid_argument)
            << c.address << " " << c.mask << " " << c.gateway;
    }
    // Equal after all seven refusals, so no row left a changed value in the address register.
    EXPECT_EQ(Register(kPersistentAddress), before);
}

TEST_F(IpConfiguration, ClosedReadOnlyAndSimulatedCamerasSayWhy) {
    // SetUp only finds the camera; it is still closed here. std::invalid_argument is a
    // std::logic_error too and would pass, so the address and mask below are ones the first test
    // sees accepted.
    EXPECT_THROW(m_camera->UseDhcp(), std::logic_error);
    EXPECT_THROW(m_camera->SetPersistentAddress("192.168.7.20", "255.255.255.0", "0.0.0.0"),
                 std::logic_error);
    m_camera->Open(Orvix::AccessMode::ReadOnly);
    EXPECT_THROW(m_camera->UseDhcp(), std::logic_error);
    EXPECT_EQ(Register(kCurrentConfiguration) & kDhcpBit, 0u);

    Orvix::GigECamera simulated(3);
    simulated.Open();
    try {
        simulated.UseDhcp();
        ADD_FAILURE() << "a simulated camera took DHCP";
    } catch (const Orvix::FeatureMissing& e) {
        EXPECT_EQ(e.Feature(), "GevCurrentIPConfigurationPersistentIP");
    }
}

// moved decides two things: whether the call may return normally, and which address the next
// enumeration must show.
struct ForceCase {
    const char* label;
    OrvixCameraTest::GvcpResponder::Force force;
    bool moved;
};

// FORCEIP is acknowledged by whoever answers on the network: it counts as done only once the
// device answers at its new address.
TEST(ForcedAddress, SucceedsOnlyWhenTheDeviceAnswersAtItsNewAddress) {
    ORVIX_REQUIRE_PRIVATE_NETWORK();
    using Force = OrvixCameraTest::GvcpResponder::Force;
    for (const ForceCase& c :
         {ForceCase{"moves", Force::Moves, true},
          ForceCase{"acknowledges without moving", Force::AcknowledgesOnly, false},
          ForceCase{"acknowledges another request", Force::WrongId, false}}) {
        // Built anew in the loop and destroyed at the end of each pass, so a case starts from the
        // old address with one device of this serial.
        const OrvixCameraTest::GvcpResponder device(
            "127.0.0.8", "192.168.5.10", "255.255.255.0", "ORVX-FORCE",
            OrvixCameraTest::GvcpResponder::Answer::Whole, 0x58, c.force);
        ASSERT_TRUE(device.Running()) << c.label;
        auto cameras = Orvix::EnumerateCameras();
        auto info = std::find_if(cameras.begin(), cameras.end(),
                                 [](const auto& i) { return i.serial == "ORVX-FORCE"; });
        ASSERT_NE(info, cameras.end()) << c.label;
        ASSERT_EQ(info->state, Orvix::CameraState::OtherSubnet) << c.label;
        const auto force = [&] {
            Orvix::ForceCameraAddress(*info, info->macAddress, "127.0.0.8", "255.0.0.0", "0.0.0.0");
        };
        if (c.moved) {
            EXPECT_NO_THROW(force()) << c.label;
        } else {
            EXPECT_THROW(force(), std::runtime_error) << c.label;
        }
        // The request got to the device in the failing cases too, so their throw comes from what
        // followed it.
        EXPECT_GE(device.Forced(), 1) << c.label;
        // Assigning the new list invalidates info, so the device is looked up again.
        cameras = Orvix::EnumerateCameras();
        info = std::find_if(cameras.begin(), cameras.end(),
                            [](const auto& i) { return i.serial == "ORVX-FORCE"; });
        ASSERT_NE(info, cameras.end()) << c.label;
        EXPECT_EQ(info->address, c.moved ? "127.0.0.8" : "192.168.5.10") << c.label;
    }
}

}  // namespace
