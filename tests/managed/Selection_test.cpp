// The selection dialog lists what discovery finds, and the identifiers it hands back are the
// ones CreateCamera takes. Runs in a private network namespace (with-netns.sh), with fake GigE
// Vision cameras of its own and simulated ones.
#include <arv.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComponentProbe.h"
#include "DialogTesting.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

// Compares three views of the same four cameras: what the scripted dialog confirms, what
// EnumerateCameras lists, and what each created camera says about itself. The fixture sets up two
// fake GigE Vision cameras and two simulated ones before the test body runs. The test pairs the
// dialog's results with the list by index, so both must give the same order.
class ScriptedSelection : public OrvixTest::DialogTest {
  protected:
    void SetUp() override {
        ORVIX_REQUIRE_PRIVATE_NETWORK();
        DialogTest::SetUp();
        for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
            const std::string serial = std::string("SEL-") + address;
            // Stored before the check below, so TearDown still releases a fake that did not start.
            m_fakes.push_back(arv_gv_fake_camera_new(address, serial.c_str()));
            ASSERT_TRUE(arv_gv_fake_camera_is_running(m_fakes.back())) << address;
        }
        Orvix::SetSimulatedCameraCount(2);
    }
    void TearDown() override {
        for (ArvGvFakeCamera* fake : m_fakes) {
            g_object_unref(fake);
        }
        DialogTest::TearDown();
    }

    std::vector<ArvGvFakeCamera*> m_fakes;
};

TEST_F(ScriptedSelection, HandsBackIdentifiersThatCreateCameras) {
    OrvixProbe::ScriptConfirmAllListed();
    Orvix::CameraSelectionDlg dialog;
    std::vector<Orvix::ZetGuid> guids(8);
    // Goes in as the array's capacity, 8, and comes back as the number of identifiers.
    auto count = static_cast<unsigned>(guids.size());
    bool confirmed = false;
    dialog.ShowModal(&confirmed, guids.data(), &count);
    ASSERT_TRUE(confirmed);

    const std::vector<Orvix::CameraInfo> listed = Orvix::EnumerateCameras();
    // Both checks are fatal because the loop indexes listed by count; 4 is two fakes plus two
    // simulated cameras.
    ASSERT_EQ(count, listed.size());
    ASSERT_EQ(count, 4u);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(guids[i], listed[i].guid) << i;
        auto camera = Orvix::CreateCamera(guids[i]);
        const bool gige = listed[i].transport == Orvix::Transport::GigEVision;
        EXPECT_EQ(dynamic_cast<Orvix::GigECamera*>(camera.get()) != nullptr, gige) << i;
        camera->Open();
        EXPECT_EQ(camera->GetDeviceSerialNumber(), listed[i].serial) << i;
        EXPECT_GT(camera->GetExposureTime(), 0.0) << i;
    }
}

}  // namespace
