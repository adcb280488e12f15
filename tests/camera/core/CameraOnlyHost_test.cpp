// A host of cameras alone, linked with the camera library only: it works with cameras and never
// loads the GUI library or the component runtime.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OrvixCamera.h"

namespace {

std::string Mappings() {
    std::ifstream maps("/proc/self/maps");
    return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

// A host's own camera class, told apart from the library's by a checked cast.
class HostCamera : public Orvix::Camera {
  public:
    using Camera::Camera;
};

TEST(CameraOnlyHost, UsesCamerasWithoutTheGuiLibraryOrTheRuntime) {
    HostCamera camera(2);
    camera.Open();
    camera.AcquisitionStart();
    std::vector<unsigned char> frame(camera.GetPayloadSize());
    EXPECT_EQ(camera.Grab(frame.data(), frame.size()), frame.size());
    camera.AcquisitionStop();
    camera.Close();

    Orvix::CameraBase* base = &camera;
    EXPECT_EQ(dynamic_cast<Orvix::Camera*>(base), &camera);
    EXPECT_EQ(dynamic_cast<Orvix::GigECamera*>(base), nullptr);

    const std::string maps = Mappings();
    ASSERT_NE(maps.find("OrvixCamerad_v110.dll"), std::string::npos);
    EXPECT_EQ(maps.find("OrvixGUId_v110.dll"), std::string::npos);
    EXPECT_EQ(maps.find("libmonosgen"), std::string::npos);
}

}  // namespace
