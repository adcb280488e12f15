// The control dialog component reaches the host's own camera object: what it reads is what the
// host set, and what it changes is what the host then reads. No display is needed.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "Outcome.h"

namespace {

using OrvixTest::Attempt;
using OrvixTest::DialogTest;
using OrvixTest::Outcome;
using OrvixTest::OutcomeOf;
using OrvixTest::Result;

int NextControlDialogId() {
    return OrvixProbe::ComponentCounter("CameraControlDialog", "Created") + 1;
}

TEST_F(DialogTest, GigECameraSettingsAreTheHostObjects) {
    Orvix::GigECamera camera(9);
    camera.SetExposureTime(1234.5);
    camera.SetGain(3.25);
    const int id = NextControlDialogId();
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);

    EXPECT_EQ(OrvixProbe::ReadCameraNumber(id, "ExposureTime"), 1234.5);
    EXPECT_EQ(OrvixProbe::ReadCameraNumber(id, "Gain"), 3.25);
    EXPECT_EQ(OrvixProbe::ReadCameraNumber(id, "GainMax"), camera.GetGainMax());
    EXPECT_EQ(OrvixProbe::ReadCameraNumber(id, "ExposureTimeMin"), camera.GetExposureTimeMin());

    OrvixProbe::WriteCameraNumber(id, "Gain", 7.5);
    OrvixProbe::WriteCameraNumber(id, "ExposureTime", 20000);
    EXPECT_EQ(camera.GetGain(), 7.5);
    EXPECT_EQ(camera.GetExposureTime(), 20000);
}

// The managed wrappers read the host camera's stream statistics through the entry, field for
// field.
TEST_F(DialogTest, StreamStatisticsAreTheHostCamerasCounts) {
    Orvix::Camera camera(6);
    camera.SetWidth(64);
    camera.SetHeight(48);
    camera.SetAcquisitionFrameRate(200);
    camera.Open();
    camera.AcquisitionStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    camera.AcquisitionStop();
    const Orvix::StreamStatistics s = camera.GetStreamStatistics();
    ASSERT_GT(s.framesDropped, 0u) << "a host that never grabs drops frames";
    const int id = NextControlDialogId();
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    const std::string expected =
        std::to_string(s.framesReceived) + " " + std::to_string(s.bytesReceived) + " " +
        std::to_string(s.framesIncomplete) + " " + std::to_string(s.underruns) + " " +
        std::to_string(s.framesDropped) + " 0 " + std::to_string(s.packetsResent) + " " +
        std::to_string(s.packetsMissing);
    EXPECT_EQ(OrvixProbe::ReadCameraText(id, "StreamStatistics"), expected);
}

TEST_F(DialogTest, StandardCameraSettingsAreTheHostObjects) {
    Orvix::Camera camera(4);
    camera.SetGain(11);
    const int id = NextControlDialogId();
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);

    EXPECT_EQ(OrvixProbe::ReadCameraNumber(id, "Gain"), 11);
    OrvixProbe::WriteCameraNumber(id, "ExposureTime", 555);
    EXPECT_EQ(camera.GetExposureTime(), 555);
    EXPECT_EQ(OrvixProbe::ReadCameraNumber(id, "DeviceTemperature"), camera.GetDeviceTemperature());
}

// The camera's own rules apply, so the change went through its virtual operations.
TEST_F(DialogTest, ChangesGoThroughTheCamerasOwnOperations) {
    Orvix::GigECamera camera(2);
    const int id = NextControlDialogId();
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);

    OrvixProbe::WriteCameraNumber(id, "ExposureTime", 1);
    EXPECT_EQ(camera.GetExposureTime(), camera.GetExposureTimeMin());
    OrvixProbe::WriteCameraNumber(id, "Gain", 1000);
    EXPECT_EQ(camera.GetGain(), camera.GetGainMax());

    const double before = camera.GetGain();
    // A managed exception raised through the probe reaches the test as std::runtime_error.
    const Result nan = Attempt([&] {
        OrvixProbe::WriteCameraNumber(id, "Gain", std::numeric_limits<double>::quiet_NaN());
    });
    EXPECT_EQ(nan.outcome, Outcome::RuntimeError);
    EXPECT_NE(nan.what.find("Gain must be a number"), std::string::npos) << nan.what;
    EXPECT_EQ(camera.GetGain(), before);
}

TEST_F(DialogTest, IdentityIsReadFromTheRightPartOfEachKind) {
    Orvix::GigECamera gige(17);
    Orvix::Camera usb(5);
    const int gigeId = NextControlDialogId();
    Orvix::CameraControlDlg gigeDialog;
    gigeDialog.Connect(&gige);
    const int usbId = NextControlDialogId();
    Orvix::CameraControlDlg usbDialog;
    usbDialog.Connect(&usb);

    EXPECT_EQ(OrvixProbe::ReadCameraText(gigeId, "KindName"), "GigE camera");
    EXPECT_EQ(OrvixProbe::ReadCameraText(gigeId, "DeviceModelName"), "Orvix GC1290");
    EXPECT_EQ(OrvixProbe::ReadCameraText(gigeId, "DeviceSerialNumber"),
              gige.GetDeviceSerialNumber());
    EXPECT_EQ(OrvixProbe::ReadCameraText(gigeId, "Guid"), Orvix::ToString(gige.GetGuid()));
    EXPECT_EQ(OrvixProbe::ReadCameraText(gigeId, "IpAddress"), "192.168.10.27");
    EXPECT_EQ(OrvixProbe::ReadCameraText(gigeId, "VendorName"), "Orvix");
    const std::uint64_t mac = gige.GetGevDeviceMACAddress();
    char colons[18];
    std::snprintf(
        colons, sizeof colons, "%02x:%02x:%02x:%02x:%02x:%02x",
        static_cast<unsigned>((mac >> 40) & 0xffu), static_cast<unsigned>((mac >> 32) & 0xffu),
        static_cast<unsigned>((mac >> 24) & 0xffu), static_cast<unsigned>((mac >> 16) & 0xffu),
        static_cast<unsigned>((mac >> 8) & 0xffu), static_cast<unsigned>(mac & 0xffu));
    EXPECT_EQ(OrvixProbe::ReadCameraText(gigeId, "MacAddress"), colons);

    EXPECT_EQ(OrvixProbe::ReadCameraText(usbId, "KindName"), "USB3 camera");
    EXPECT_EQ(OrvixProbe::ReadCameraText(usbId, "DeviceModelName"), "Orvix C1280");
    EXPECT_EQ(OrvixProbe::ReadCameraText(usbId, "DeviceSerialNumber"), "21030005");
    EXPECT_EQ(OrvixProbe::ReadCameraText(usbId, "Guid"), Orvix::ToString(usb.GetGuid()));
    EXPECT_EQ(OutcomeOf([&] { OrvixProbe::ReadCameraText(usbId, "IpAddress"); }),
              Outcome::RuntimeError);
}

TEST_F(DialogTest, UserIdTheHostSetIsSeen) {
    Orvix::Camera camera(1);
    camera.SetDeviceUserID("bench left");
    const int id = NextControlDialogId();
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    EXPECT_EQ(OrvixProbe::ReadCameraText(id, "DeviceUserID"), "bench left");
}

// The wrapper holds a binding, not the address: once the host destroys its camera, each call
// says the camera is gone instead of touching the freed object, and another camera connects.
TEST_F(DialogTest, ACameraTheHostDestroyedIsReportedGone) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<Orvix::Camera>()> make;
    } kinds[] = {
        {"Camera", [] { return std::make_unique<Orvix::Camera>(2); }},
        {"GigECamera", [] { return std::make_unique<Orvix::GigECamera>(2); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto camera = kind.make();
        const int id = NextControlDialogId();
        Orvix::CameraControlDlg dialog;
        dialog.Connect(camera.get());
        EXPECT_EQ(OrvixProbe::ReadCameraNumber(id, "Gain"), camera->GetGain());
        camera.reset();
        for (const std::function<void()>& call : std::vector<std::function<void()>>{
                 [&] { OrvixProbe::ReadCameraNumber(id, "Gain"); },
                 [&] { OrvixProbe::WriteCameraNumber(id, "ExposureTime", 100); },
                 [&] { OrvixProbe::ReadCameraText(id, "DeviceModelName"); },
                 [&] { OrvixProbe::ReadCameraText(id, "Guid"); },
             }) {
            const Result failure = Attempt(call);
            EXPECT_EQ(failure.outcome, Outcome::RuntimeError);
            EXPECT_NE(failure.what.find("CameraGoneException"), std::string::npos) << failure.what;
            EXPECT_NE(failure.what.find("the camera object was destroyed"), std::string::npos)
                << failure.what;
        }
        Orvix::Camera other(3);
        dialog.Connect(&other);
        EXPECT_EQ(OrvixProbe::ReadCameraText(id, "DeviceModelName"), other.GetDeviceModelName());
    }
}

TEST_F(DialogTest, ANullCameraIsReportedNotTouched) {
    const int id = NextControlDialogId();
    Orvix::CameraControlDlg dialog;
    dialog.Connect(nullptr);
    const Result unbound = Attempt([&] { OrvixProbe::ReadCameraNumber(id, "Gain"); });
    EXPECT_EQ(unbound.outcome, Outcome::RuntimeError);
    EXPECT_NE(unbound.what.find("no camera is bound"), std::string::npos) << unbound.what;

    dialog.Disconnect();
    const Result unconnected = Attempt([&] { OrvixProbe::ReadCameraNumber(id, "Gain"); });
    EXPECT_EQ(unconnected.outcome, Outcome::RuntimeError);
    EXPECT_NE(unconnected.what.find("no camera is connected"), std::string::npos)
        << unconnected.what;
}

// Without a display every dialog stays window-less, and Windows Forms is never loaded.
TEST_F(DialogTest, WithoutADisplayNoWindowModuleIsLoaded) {
    ASSERT_FALSE(OrvixProbe::WindowsEnabled());
    Orvix::GigECamera camera(3);
    Orvix::CameraControlDlg control;
    control.Connect(&camera);
    control.SetTitle("no window");
    control.Show();
    control.Show(reinterpret_cast<void*>(0x42));
    EXPECT_TRUE(control.IsVisible());
    control.ShowModal();
    control.Hide();
    EXPECT_FALSE(control.IsVisible());

    Orvix::CameraSelectionDlg selection;
    bool confirmed = true;
    unsigned count = 0;
    selection.ShowModal(&confirmed, nullptr, &count);
    EXPECT_FALSE(confirmed);

    EXPECT_EQ(OrvixProbe::WindowsOpened(), 0);
    EXPECT_EQ(OrvixProbe::LoadedModulePath("System.Windows.Forms"), "");
    EXPECT_EQ(OrvixProbe::LoadedModulePath("System.Drawing"), "");
}

// The managed camera module's copies of the entry's C structs match the entry it runs with.
TEST_F(DialogTest, TheManagedStructCopiesMatchTheEntry) {
    Orvix::Camera camera(1);
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    EXPECT_EQ(OrvixProbe::EntryLayoutFault(), "");
}

// Each kind of difference between a copy and the entry is told, naming the struct and field.
TEST_F(DialogTest, AStructCopyThatDiffersIsToldByStructAndField) {
    Orvix::Camera camera(1);
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    struct Case {
        int which, field, offsetDelta, sizeDelta, countDelta;
        const char* told;
    };
    const Case cases[] = {
        {0, 7, 0, -4, 0,
         "OrvixFrameInfo.pixelFormat is at offset 44 and 32 bytes in the entry, "
         "FrameInfo.PixelFormat at 44 and 36 bytes here"},
        {4, 3, 8, 0, 0,
         "OrvixHistogram.bins is at offset 24 and 6144 bytes in the entry, Histogram.Bins at 16 "
         "and 6144 bytes here"},
        {1, -1, 0, 8, 0, "OrvixStreamStatistics is 72 bytes in the entry, StatisticsInfo 64 here"},
        {2, 0, 0, 0, 1,
         "OrvixViewRegion has 8 fields in the entry, ViewRegion 7 here: OrvixViewRegion.flags has "
         "no counterpart in ViewRegion"},
        {3, 0, 0, 0, -1,
         "OrvixPixelValue has 3 fields in the entry, PixelValue 4 here: PixelValue.Channels has "
         "none in OrvixPixelValue"},
    };
    for (const Case& c : cases) {
        const std::string fault = OrvixProbe::EntryLayoutFaultAltered(
            c.which, c.field, c.offsetDelta, c.sizeDelta, c.countDelta);
        EXPECT_EQ(fault.rfind(
                      "OrvixGUI: the camera library's native entry OrvixCameraEntryd_v110.dll", 0),
                  0u)
            << fault;
        EXPECT_NE(fault.find(c.told), std::string::npos) << fault;
    }
    // A field 4 bytes short at the end keeps the struct's size (its padding grows): the field's
    // own size tells it.
    EXPECT_NE(OrvixProbe::EntryLayoutFaultOfShortCopy().find(
                  "OrvixFrameInfo.pixelFormat is at offset 44 and 36 bytes in the entry, "
                  "ShortFrameInfo.PixelFormat at 44 and 32 bytes here"),
              std::string::npos);
}

// With a copy that differs, the module refuses the camera, and every call into the entry, with
// the reason; once it matches again, a camera connects as before.
TEST_F(DialogTest, ADifferingStructCopyRefusesTheCamera) {
    Orvix::Camera camera(1);
    Orvix::CameraControlDlg first;
    first.Connect(&camera);
    OrvixProbe::AlterEntryLayout(0, 7, 0, -4, 0);
    Orvix::CameraControlDlg dialog;
    try {
        dialog.Connect(&camera);
        ADD_FAILURE() << "the camera was connected";
    } catch (const Orvix::ManagedException& e) {
        EXPECT_EQ(e.TypeName(), "System.InvalidOperationException");
        EXPECT_NE(e.Message().find("OrvixFrameInfo.pixelFormat"), std::string::npos) << e.Message();
    }
    OrvixProbe::RestoreEntryLayout();
    dialog.Connect(&camera);
    const int id = OrvixProbe::ComponentCounter("CameraControlDialog", "Created");
    EXPECT_EQ(OrvixProbe::ReadCameraText(id, "DeviceSerialNumber"), camera.GetDeviceSerialNumber());
}

}  // namespace
