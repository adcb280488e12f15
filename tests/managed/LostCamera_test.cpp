// The camera session on a fake GigE Vision camera in a child process, killed while frames flow:
// the camera library says the camera is lost, and the session reports so and ends by itself. Runs
// in a private network namespace.
#include <unistd.h>

#include <memory>
#include <string>

#include "DialogTesting.h"
#include "FakeCameraProcess.h"
#include "OrvixCamera.h"
#include "SessionDriver.h"

namespace {

using OrvixSessionTest::Driver;

TEST(CameraSession, ALostCameraIsReportedAndTheSessionEnds) {
    Driver::Load();
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.8", "ORVX-SESSION");
    ASSERT_TRUE(fake.Started());
    std::unique_ptr<Orvix::Camera> camera;
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.serial == "ORVX-SESSION") {
            camera = Orvix::CreateCamera(info.guid);
        }
    }
    ASSERT_NE(camera, nullptr);
    camera->Open();
    camera->SetWidth(256);
    camera->SetHeight(256);
    const int id = Driver::Start(*camera);
    ASSERT_TRUE(Driver::WaitFrames(id, 3, 10000));
    EXPECT_FALSE(camera->IsAcquiring()) << "the session's view streams, not the host";

    ASSERT_TRUE(fake.Kill());
    EXPECT_TRUE(Driver::WaitFinished(id, 15000)) << "a lost camera ends the session";
    const std::string reports = Driver::Reports(id);
    const auto lost = reports.find("lost: ");
    EXPECT_NE(lost, std::string::npos) << reports;
    EXPECT_EQ(reports.find('\n', lost), std::string::npos) << "lost once, then quiet: " << reports;
    EXPECT_THROW(camera->GetExposureTime(), Orvix::DeviceLost);
}

}  // namespace
