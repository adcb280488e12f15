// A fixture for tests on an Aravis fake GigE Vision camera in this process, on a loopback address
// of the private namespace: the fake, an open camera of it, and the fake's registers.
#pragma once

#include <arv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "CameraLookup.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"

namespace OrvixTest {

class InProcessFake : public testing::Test {
  protected:
    void SetUp() override { ORVIX_REQUIRE_PRIVATE_NETWORK(); }
    void TearDown() override {
        m_camera.reset();
        if (m_fake != nullptr) {
            g_object_unref(m_fake);
        }
    }
    // A fake with that GenICam description (Aravis's own without one), and an open camera of it.
    Orvix::Camera& Open(const char* address, const char* serial,
                        const char* description = nullptr) {
        m_fake = arv_gv_fake_camera_new_full(address, serial, description);
        EXPECT_NE(m_fake, nullptr);
        m_camera = FakeBySerial(serial);
        if (m_camera == nullptr) {
            throw std::runtime_error("no camera of the fake");
        }
        m_camera->Open();
        return *m_camera;
    }
    // A 32-bit register of the fake, as the device holds it.
    std::uint32_t Register(std::uint32_t address) const {
        std::uint32_t value = 0;
        EXPECT_TRUE(arv_fake_camera_read_register(arv_gv_fake_camera_get_fake_camera(m_fake),
                                                  address, &value));
        return value;
    }

  private:
    ArvGvFakeCamera* m_fake = nullptr;
    std::unique_ptr<Orvix::Camera> m_camera;
};

}  // namespace OrvixTest
