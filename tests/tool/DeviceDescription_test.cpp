// Camera::GetDeviceDescription: the document a device gave, as the tool's xml prints it.
#include <arv.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "CameraLookup.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"

namespace {

TEST(DeviceDescription, IsTheDocumentTheDeviceServes) {
    ORVIX_REQUIRE_PRIVATE_NETWORK();
    std::ifstream in(ORVIX_TREE_DESCRIPTION, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that can't be read gives an empty string, which would only show up later as a
    // puzzling mismatch.
    ASSERT_FALSE(file.empty());
    struct Case {
        const char* serial;
        const char* description;  // null: Aravis's own
    };
    // Both rounds use the same address, so each must let go of its camera and its fake before the
    // next begins.
    for (const Case& c : {Case{"ORVX-XML1", nullptr}, Case{"ORVX-XML2", ORVIX_TREE_DESCRIPTION}}) {
        ArvGvFakeCamera* fake = arv_gv_fake_camera_new_full("127.0.0.5", c.serial, c.description);
        ASSERT_NE(fake, nullptr);
        std::size_t size = 0;
        const char* served =
            arv_fake_camera_get_genicam_xml(arv_gv_fake_camera_get_fake_camera(fake), &size);
        ASSERT_NE(served, nullptr);
        std::unique_ptr<Orvix::Camera> camera = OrvixTest::FakeBySerial(c.serial);
        ASSERT_NE(camera, nullptr);
        // The document can be had from an open camera only. A closed one throws and doesn't return
        // an empty string, which is the answer of a camera without a document.
        EXPECT_THROW(camera->GetDeviceDescription(), std::logic_error) << "closed";
        camera->Open(Orvix::AccessMode::ReadOnly);
        const std::string description = camera->GetDeviceDescription();
        std::string document(served, size);
        // The fake counts the document's terminating NUL; a description has none.
        while (!document.empty() && document.back() == '\0') {
            document.pop_back();
        }
        EXPECT_EQ(description, document) << c.serial;
        EXPECT_EQ(description.rfind("<?xml", 0), 0u) << c.serial;
        if (c.description != nullptr) {
            EXPECT_EQ(description, file);
        }
        // The camera is closed while its device still answers, and only then is the fake released.
        camera.reset();
        g_object_unref(fake);
    }
}

// An empty string is the regular answer here, not an error, and the tool's xml command relies on
// telling it apart.
TEST(DeviceDescription, ASimulatedCameraHasNone) {
    Orvix::Camera camera(1);
    camera.Open();
    EXPECT_EQ(camera.GetDeviceDescription(), "");
}

}  // namespace
