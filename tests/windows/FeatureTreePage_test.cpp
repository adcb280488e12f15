// The control window's feature page on a real X server, over a fake GigE Vision camera (a child
// process) with the tests' own description: writes through the page reach the device, as a
// second, read-only camera object of it reads them; locks and refusals show; settings files and
// user sets from the page's buttons, with the report shown.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DialogTesting.h"
#include "FakeCameraProcess.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "WindowTesting.h"

namespace {

using namespace OrvixWindowTest;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Feature page";

class FeatureTreePage : public WindowTest {
  protected:
    std::unique_ptr<Orvix::Camera> Fake(const char* address, const char* serial) {
        m_fake = OrvixTest::FakeCameraProcess(ORVIX_CAMERA_HELPER, address, serial,
                                              ORVIX_TREE_DESCRIPTION);
        EXPECT_TRUE(m_fake.Started());
        for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
            if (info.serial == serial) {
                return Orvix::CreateCamera(info.guid);
            }
        }
        ADD_FAILURE() << "no fake " << serial;
        return nullptr;
    }

  private:
    OrvixTest::FakeCameraProcess m_fake;
};

// What a control shows, once it exists.
std::string Text(const std::string& control) { return OrvixProbe::ControlText(kTitle, control); }

void Set(const std::string& control, const std::string& value) {
    OrvixProbe::ActOnWindow(kTitle, control, "set", value);
}

void Click(const std::string& control) { OrvixProbe::ActOnWindow(kTitle, control, "click"); }

// Waits for what the page shows after its next reading (one a second).
bool Eventually(const std::function<bool()>& shown) {
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(10)) {
        try {
            if (shown()) {
                return true;
            }
        } catch (const std::runtime_error&) {
            // Not drawn yet.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The quick page's Stop, then back to the feature page: the stream ends, and with it the
// description's lock while streaming.
void PauseLiveImage() {
    Set("pages", "quickPage");
    Click("stop");
    Set("pages", "featuresPage");
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(FeatureTreePage, WritesThroughThePageReachTheDevice) {
    std::unique_ptr<Orvix::Camera> camera = Fake("127.0.0.9", "TREE-PAGE");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    Orvix::CameraControlDlg dialog;
    const auto window = ShowConnected(dialog, camera.get(), kTitle);
    Set("pages", "featuresPage");
    ASSERT_TRUE(Eventually([] { return Text("feature.TestMode") == "Normal"; }));

    // The live image streams: what the description locks while streaming shows so.
    EXPECT_FALSE(OrvixProbe::ControlEnabled(kTitle, "feature.TestDepth"));
    EXPECT_EQ(Text("feature.TestDepthNote"), "locked while acquiring");
    EXPECT_TRUE(OrvixProbe::ControlEnabled(kTitle, "feature.TestLabel"));

    // The filter shows a level and those below it, never the invisible; the search narrows.
    const auto shown = [] { return std::stoi(Text("featureCount")); };
    const int beginner = shown();
    Set("featureVisibility", "Expert");
    const int expert = shown();
    Set("featureVisibility", "Guru");
    const int guru = shown();
    EXPECT_LT(beginner, expert);
    EXPECT_LT(expert, guru);
    EXPECT_NE(Text("featureCount").find(" of "), std::string::npos);
    EXPECT_LT(guru, std::stoi(Text("featureCount").substr(Text("featureCount").find(" of ") + 4)));
    Set("featureSearch", "testchannel");
    EXPECT_EQ(Text("featureCount").substr(0, 2), "2 ");
    Set("featureVisibility", "Beginner");
    EXPECT_EQ(Text("featureCount").substr(0, 2), "0 ");
    Set("featureSearch", "");

    Set("feature.TestLabel", "from the page");
    Set("feature.TestMode", "Fast");
    ExpectShowsWindow(Screenshot("control-dialog-features"), window.client, 64);
    Set("featureVisibility", "Guru");
    Set("feature.TestRatio", "2.5");
    Set("feature.TestEnable", "1");

    PauseLiveImage();
    ASSERT_TRUE(Eventually([] { return OrvixProbe::ControlEnabled(kTitle, "feature.TestDepth"); }));
    // Off the description's steps: refused, and the field shows what the device still holds.
    Set("feature.TestDepth", "6");
    EXPECT_TRUE(Has(Text("featureStatus"), "TestDepth")) << Text("featureStatus");
    EXPECT_EQ(Text("feature.TestDepth"), "0");
    Set("feature.TestDepth", "8");
    EXPECT_EQ(Text("featureStatus"), "");

    std::unique_ptr<Orvix::Camera> second;
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.serial == "TREE-PAGE") {
            second = Orvix::CreateCamera(info.guid);
        }
    }
    ASSERT_NE(second, nullptr);
    second->Open(Orvix::AccessMode::ReadOnly);
    EXPECT_EQ(second->GetFeatureText("TestLabel"), "from the page");
    EXPECT_EQ(second->GetFeatureText("TestMode"), "Fast");
    EXPECT_DOUBLE_EQ(second->GetFeatureNumber("TestRatio"), 2.5);
    EXPECT_EQ(second->GetFeatureText("TestEnable"), "true");
    EXPECT_EQ(second->GetFeatureText("TestDepth"), "8");

    // A change the host makes shows at the page's next reading.
    camera->SetFeatureText("TestLabel", "from the host");
    EXPECT_TRUE(Eventually([] { return Text("feature.TestLabel") == "from the host"; }));
    dialog.Hide();
}

// With the host grabbing, the Features page runs none of the device's acquisition commands (they
// show locked, with the reason, and the host keeps every frame), both pages show the region's
// lock alike before any edit, and the host hears of the page's changes as of the quick page's.
TEST_F(FeatureTreePage, TheHostKeepsEveryFrameAndHearsOfThePagesChanges) {
    std::unique_ptr<Orvix::Camera> camera = Fake("127.0.0.8", "TREE-HOST");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    camera->AcquisitionStart();
    std::atomic<bool> grabbing{true};
    std::atomic<int> grabbed{0};
    std::string fault;
    std::thread host([&] {
        std::uint64_t last = 0;
        try {
            while (grabbing) {
                const Orvix::Frame frame = camera->GrabFrame(std::chrono::seconds(3));
                if (last != 0 && frame.FrameId() != last + 1) {
                    fault = "frame " + std::to_string(frame.FrameId()) + " after " +
                            std::to_string(last);
                    return;
                }
                last = frame.FrameId();
                ++grabbed;
            }
        } catch (const std::exception& e) {
            fault = e.what();
        }
    });
    std::mutex mutex;
    std::vector<std::string> changes;
    Orvix::CameraControlDlg dialog;
    dialog.OnSettingChanged([&](std::string_view feature, std::string_view value) {
        const std::lock_guard<std::mutex> lock(mutex);
        changes.push_back(std::string(feature) + "=" + std::string(value));
    });
    ShowConnected(dialog, camera.get(), kTitle);

    // The quick page shows the region locked as the Features page does, before any edit.
    ASSERT_TRUE(Eventually([] { return Text("widthNote") == "locked while acquiring"; }));
    EXPECT_FALSE(OrvixProbe::ControlEnabled(kTitle, "width"));
    Set("pages", "featuresPage");
    ASSERT_TRUE(Eventually([] { return Text("feature.WidthNote") == "locked while acquiring"; }));

    for (const char* command : {"AcquisitionStop", "AcquisitionAbort", "AcquisitionStart"}) {
        SCOPED_TRACE(command);
        const std::string control = std::string("feature.") + command;
        EXPECT_FALSE(OrvixProbe::ControlEnabled(kTitle, control));
        EXPECT_TRUE(Has(Text(control + "Note"), "the host acquires")) << Text(control + "Note");
        const int before = grabbed;
        Click(control);
        EXPECT_TRUE(Eventually([&] { return grabbed > before + 3; })) << fault;
    }

    Set("feature.TestLabel", "from the page");
    Set("feature.ExposureTimeAbs", "2000");
    const auto count = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return changes.size();
    };
    ASSERT_TRUE(Eventually([&] { return count() >= 2; })) << count();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(changes[0], "TestLabel=from the page");
        EXPECT_EQ(changes[1], "ExposureTime=" + camera->GetFeatureText("ExposureTime"));
        EXPECT_EQ(changes.size(), 2u);
    }
    EXPECT_DOUBLE_EQ(camera->GetExposureTime(), 2000);
    grabbing = false;
    host.join();
    EXPECT_EQ(fault, "");
    EXPECT_TRUE(camera->IsAcquiring());

    // With the host idle, the commands run the panel's own view.
    camera->AcquisitionStop();
    ASSERT_TRUE(
        Eventually([] { return OrvixProbe::ControlEnabled(kTitle, "feature.AcquisitionStop"); }));
    Click("feature.AcquisitionStop");
    EXPECT_TRUE(Eventually([] { return Text("state") == "Live image paused"; })) << Text("state");
    Click("feature.AcquisitionStart");
    EXPECT_TRUE(Eventually([] { return Text("state") == "Live"; })) << Text("state");
    EXPECT_FALSE(camera->IsAcquiring());
    dialog.Hide();
}

TEST_F(FeatureTreePage, SaveLoadAndUserSetsFromThePage) {
    std::unique_ptr<Orvix::Camera> camera = Fake("127.0.0.10", "TREE-FILES");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    camera->SetFeatureText("TestLabel", "saved");
    camera->SetExposureTime(3000);
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, camera.get(), kTitle);
    Set("pages", "featuresPage");
    ASSERT_TRUE(Eventually([] { return Text("feature.TestLabel") == "saved"; }));

    const std::string path = testing::TempDir() + "orvix-page-settings.txt";
    Set("settingsFile", path);
    Click("saveSettings");
    EXPECT_TRUE(Has(Text("settingsReport"), "Saved ")) << Text("settingsReport");
    std::ifstream saved(path);
    ASSERT_TRUE(saved.good());
    {
        std::ofstream edited(path, std::ios::app);
        edited << "TestRatio = 9\nExposureTimeAbs = 1\nNoSuchFeature = 2\n";
    }
    camera->SetFeatureText("TestLabel", "changed");
    Click("loadSettings");
    const std::string report = Text("settingsReport");
    EXPECT_TRUE(Has(report, "Loaded ")) << report;
    EXPECT_TRUE(Has(report, "Refused TestRatio")) << report;
    EXPECT_TRUE(Has(report, "Clamped ExposureTimeAbs")) << report;
    EXPECT_TRUE(Has(report, "Missing NoSuchFeature")) << report;
    EXPECT_EQ(camera->GetFeatureText("TestLabel"), "saved");
    EXPECT_EQ(Text("feature.TestLabel"), "saved");

    // The description's user sets: chosen, saved and loaded on the device.
    ASSERT_TRUE(Eventually([] { return OrvixProbe::ControlEnabled(kTitle, "saveUserSet"); }));
    Set("userSet", "UserSet2");
    Click("saveUserSet");
    EXPECT_EQ(Text("settingsReport"), "Saved the camera's settings in user set UserSet2");
    EXPECT_EQ(camera->GetFeatureText("UserSetSelector"), "UserSet2");
    Set("userSet", "Default");
    Click("saveUserSet");
    EXPECT_TRUE(Has(Text("settingsReport"), "factory")) << Text("settingsReport");
    PauseLiveImage();
    Set("userSet", "UserSet1");
    Click("loadUserSet");
    EXPECT_EQ(Text("settingsReport"), "Loaded user set UserSet1");
    EXPECT_EQ(camera->GetFeatureText("UserSetSelector"), "UserSet1");
    dialog.Hide();
}

TEST_F(FeatureTreePage, ASimulatedCameraHasATreeAndNoUserSets) {
    Orvix::GigECamera camera(4);
    camera.Open();
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &camera, kTitle);
    Set("pages", "featuresPage");
    ASSERT_TRUE(Eventually([] { return Text("feature.ExposureTime") != ""; }));
    Set("feature.ExposureTime", "1234");
    EXPECT_DOUBLE_EQ(camera.GetExposureTime(), 1234);
    EXPECT_FALSE(OrvixProbe::ControlEnabled(kTitle, "saveUserSet"));
    EXPECT_EQ(Text("userSetNote"), "no user sets");
    dialog.Hide();
}

}  // namespace
