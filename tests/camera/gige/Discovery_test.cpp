// Real cameras through Aravis, against fake GigE Vision cameras that the tests start themselves
// on loopback addresses of a private network namespace (tests/support/with-netns.sh).
#include <arv.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeCameraProcess.h"
#include "GvcpResponder.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"
#include "ShellRun.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both pointers refer to string literals, so the table owns nothing. The serial is the key by
// which the tests find a fake again in a listing.
struct FakeAddress {
    const char* address;
    const char* serial;
};

// Three fakes with serials of their own, each on its own address: a second fake on a used
// address would answer discovery while its control traffic reached the first.
constexpr FakeAddress kFakes[] = {
    {"127.0.0.2", "ORVX-A1"},
    {"127.0.0.3", "ORVX-B2"},
    {"127.0.0.4", "ORVX-C3"},
};

// Starts the three fakes anew for each test and keeps them running until the test ends, so a
// register one test writes is not met by the next. Tests reach a fake by its serial, through
// BySerial for its listing entry or OpenFake for an open camera.
class Cameras : public testing::Test {
  protected:
    void SetUp() override {
        // Comes ahead of the first fake, because the fakes bind fixed addresses of the network
        // this line asks for.
        ORVIX_REQUIRE_PRIVATE_NETWORK();
        for (const FakeAddress& entry : kFakes) {
            ArvGvFakeCamera* fake = arv_gv_fake_camera_new(entry.address, entry.serial);
            ASSERT_NE(fake, nullptr);
            ASSERT_TRUE(arv_gv_fake_camera_is_running(fake)) << entry.address;
            // From here on the fixture owns the reference, and TearDown drops it.
            m_fakes.push_back(fake);
        }
    }
    // GoogleTest calls this even after a fatal failure in SetUp, so it walks the fakes that were
    // stored and does not count on all three being there.
    void TearDown() override {
        for (ArvGvFakeCamera* fake : m_fakes) {
            g_object_unref(fake);
        }
    }

    // Gives the first entry with that serial, or null when there is none. The pointer leads into
    // the caller's vector: it holds only while that vector lives and is not assigned again, so
    // callers keep the listing in a named variable.
    static const Orvix::CameraInfo* BySerial(const std::vector<Orvix::CameraInfo>& cameras,
                                             const std::string& serial) {
        for (const Orvix::CameraInfo& info : cameras) {
            if (info.serial == serial) {
                return &info;
            }
        }
        return nullptr;
    }

    // An open camera of the fake with that serial.
    static std::unique_ptr<Orvix::Camera> OpenFake(const std::string& serial) {
        // Kept in a variable until the guid has been used, since info points into it.
        const auto cameras = Orvix::EnumerateCameras();
        const Orvix::CameraInfo* info = BySerial(cameras, serial);
        if (info == nullptr) {
            // A fatal ASSERT cannot be used in a function that returns a value. The failure is
            // recorded here and null returned, and the calling tests stop on that null themselves.
            ADD_FAILURE() << "no fake " << serial;
            return nullptr;
        }
        // The camera is made from the listed identifier and comes back closed, so it needs Open
        // before its registers can be used.
        auto camera = Orvix::CreateCamera(info->guid);
        camera->Open();
        return camera;
    }

    // Holds one GObject reference for each fake. A test may add fakes of its own, which are then
    // released along with the rest.
    std::vector<ArvGvFakeCamera*> m_fakes;
};

// Runs the camera helper as a process of its own and returns what it printed. The arguments are
// pasted into a shell line unquoted, so they may hold pipes and further commands. The trailing
// redirection belongs to the last command of that line: for "list" it is the helper, for a
// pipeline only its last stage.
std::string Helper(const std::string& args) {
    return OrvixTest::RunShell(std::string(ORVIX_CAMERA_HELPER) + " " + args + " 2>&1").output;
}

TEST_F(Cameras, ListsEachFakeWithItsTransportSerialAndAddress) {
    const auto cameras = Orvix::EnumerateCameras();
    // Looks for the three fakes by serial and says nothing of how many devices are listed in all.
    for (const FakeAddress& entry : kFakes) {
        const Orvix::CameraInfo* info = BySerial(cameras, entry.serial);
        ASSERT_NE(info, nullptr) << entry.serial;
        EXPECT_EQ(info->transport, Orvix::Transport::GigEVision) << entry.serial;
        EXPECT_EQ(info->address, entry.address) << entry.serial;
        EXPECT_FALSE(info->vendor.empty()) << entry.serial;
        EXPECT_FALSE(info->model.empty()) << entry.serial;
    }
    std::vector<Orvix::ZetGuid> guids;
    guids.reserve(cameras.size());
    for (const auto& info : cameras) {
        guids.push_back(info.guid);
    }
    // adjacent_find compares neighbours only, so equal identifiers must first be brought side by
    // side. Their text serves as the sort key, and the order itself does not matter.
    std::sort(guids.begin(), guids.end(),
              [](const auto& a, const auto& b) { return Orvix::ToString(a) < Orvix::ToString(b); });
    EXPECT_EQ(std::adjacent_find(guids.begin(), guids.end()), guids.end())
        << "two devices share an identifier";
}

// Fakes of one host answer a broadcast from the host's first address, more than one source is
// believed for; each answers at its own address when asked there, and so is listed.
TEST_F(Cameras, DevicesWhoseAnswersLeaveFromOneAddressAreEachListed) {
    std::vector<std::string> serials;
    // Starts at 5 because the fixture's fakes hold 2 to 4. These six and the fixture's three make
    // nine devices on one host, more than the four (kPerSource) that a round believes from one
    // source, so a listing that relied on the broadcast answers alone would come out short.
    for (int n = 5; n <= 10; ++n) {
        const std::string address = "127.0.0." + std::to_string(n);
        serials.push_back("ORVX-HOST" + std::to_string(n));
        ArvGvFakeCamera* fake = arv_gv_fake_camera_new(address.c_str(), serials.back().c_str());
        ASSERT_NE(fake, nullptr);
        // Stored with the fixture's fakes so that TearDown releases it too.
        m_fakes.push_back(fake);
    }
    for (const FakeAddress& entry : kFakes) {
        serials.emplace_back(entry.serial);
    }
    const auto cameras = Orvix::EnumerateCameras();
    for (const std::string& serial : serials) {
        EXPECT_NE(BySerial(cameras, serial), nullptr) << serial;
    }
}

TEST_F(Cameras, IdentifiersAndOrderHoldAcrossCallsAndProcesses) {
    const auto first = Orvix::EnumerateCameras();
    const auto second = Orvix::EnumerateCameras();
    std::string listed;
    // Fatal, because the loop below indexes the second listing by positions of the first.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].guid, second[i].guid) << i;
        // Builds the text the helper is expected to print: one line per camera, identifier, space,
        // serial, in listing order. Comparing it whole checks identifiers and order together, and
        // one extra line of output makes it fail.
        listed += Orvix::ToString(first[i].guid) + " " + first[i].serial + "\n";
    }
    EXPECT_EQ(first.size(), std::size(kFakes));
    // The child's whole output, its stderr included: the transport's messages stay quiet.
    EXPECT_EQ(Helper("list"), listed);
}

TEST_F(Cameras, SimulatedDevicesOnlyWhenAskedFor) {
    const auto count = [](const std::vector<Orvix::CameraInfo>& cameras) {
        return std::count_if(cameras.begin(), cameras.end(), [](const auto& info) {
            return info.transport == Orvix::Transport::Simulated;
        });
    };
    EXPECT_EQ(count(Orvix::EnumerateCameras()), 0);
    Orvix::SetSimulatedCameraCount(2);
    const auto cameras = Orvix::EnumerateCameras();
    EXPECT_EQ(count(cameras), 2);
    // Simulated cameras come after the real ones, so the last entry must be one of them, and it
    // has an empty address.
    EXPECT_EQ(cameras.back().transport, Orvix::Transport::Simulated);
    EXPECT_EQ(cameras.back().address, "");
    Orvix::SetSimulatedCameraCount(0);
    EXPECT_EQ(count(Orvix::EnumerateCameras()), 0);

    // The setting for a host that cannot be changed: three fakes, then four simulated lines.
    const std::string out = Helper("list < /dev/null | wc -l; ORVIX_SIMULATED_CAMERAS=4 " +
                                   std::string(ORVIX_CAMERA_HELPER) + " list | wc -l");
    // Each listing has one line per camera, so wc gives the number of cameras. The variable is set
    // for the second run of the helper alone: 3 fakes without it, 3 + 4 = 7 with it.
    EXPECT_EQ(out, "3\n7\n");
}

TEST_F(Cameras, CreateCameraGivesTheKindOfTheTransport) {
    // One simulated camera beside the three fakes makes the loop meet both outcomes of the
    // transport check below.
    Orvix::SetSimulatedCameraCount(1);
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        auto camera = Orvix::CreateCamera(info.guid);
        ASSERT_NE(camera, nullptr);
        // The casts start from the base class, so they test the type of the object made and not
        // the type of the pointer CreateCamera returns.
        Orvix::CameraBase* base = camera.get();
        const bool gige = info.transport == Orvix::Transport::GigEVision;
        // Comparing the two truth values checks both directions at once: a GigE Vision device must
        // give a GigECamera, and a simulated one must not.
        EXPECT_EQ(dynamic_cast<Orvix::GigECamera*>(base) != nullptr, gige) << info.serial;
        EXPECT_EQ(dynamic_cast<Orvix::Camera*>(base), camera.get()) << info.serial;
        EXPECT_FALSE(camera->IsOpen()) << info.serial;
        EXPECT_EQ(camera->GetGuid(), info.guid) << info.serial;
        EXPECT_EQ(camera->GetDeviceSerialNumber(), info.serial);
    }
}

// Camera(n) has the identity of the n-th simulated camera listed; Camera() and the GigECamera
// constructors make devices that discovery never lists.
TEST_F(Cameras, ConstructedSimulatedCamerasAndTheListedOnes) {
    Orvix::SetSimulatedCameraCount(3);
    std::vector<Orvix::CameraInfo> simulated;
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.transport == Orvix::Transport::Simulated) {
            simulated.push_back(info);
        }
    }
    // The entries were copied, so the count can go back to zero first. The constructors below must
    // then give the listed identities while discovery lists no simulated camera.
    Orvix::SetSimulatedCameraCount(0);
    ASSERT_EQ(simulated.size(), 3u);
    // The constructor counts from 1 and the vector from 0, hence n - 1. The serial follows from
    // the number: Camera(1) has 21030001, Camera(3) has 21030003.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        const Orvix::Camera camera(n);
        EXPECT_EQ(camera.GetGuid(), simulated[n - 1].guid) << n;
        EXPECT_EQ(camera.GetDeviceSerialNumber(), simulated[n - 1].serial) << n;
        EXPECT_EQ(camera.GetDeviceSerialNumber(), std::to_string(21030000 + n)) << n;
    }
    // Asks whether a camera has the identifier of one of the three simulated entries saved above.
    const auto listed = [&](const Orvix::Camera& camera) {
        return std::any_of(simulated.begin(), simulated.end(),
                           [&](const auto& info) { return info.guid == camera.GetGuid(); });
    };
    EXPECT_FALSE(listed(Orvix::Camera()));
    EXPECT_EQ(Orvix::Camera().GetDeviceIndex(), 0u);
    EXPECT_FALSE(listed(Orvix::GigECamera()));
    EXPECT_FALSE(listed(Orvix::GigECamera(1)));
    // The simulated GigE cameras number their serials from another base, so GigECamera(1) and
    // Camera(1), which has 21030001, stay apart.
    EXPECT_EQ(Orvix::GigECamera(1).GetDeviceSerialNumber(), "21040001");
}

// The library holds back Aravis's messages only while it calls Aravis: a handler the host set for
// GLib's default domain keeps getting the host's own messages before and after.
TEST_F(Cameras, HostLogHandlerKeepsItsMessages) {
    std::vector<std::string> received;
    // A GLib handler is a plain function pointer, so the lambda captures nothing and gets the
    // vector through the user data argument. The null domain is the one g_warning uses when no log
    // domain is defined.
    const guint handler = g_log_set_handler(
        nullptr, G_LOG_LEVEL_WARNING,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer seen) {
            static_cast<std::vector<std::string>*>(seen)->emplace_back(message);
        },
        &received);
    g_warning("before");
    auto camera = OpenFake(kFakes[0].serial);
    ASSERT_NE(camera, nullptr);
    camera->GetExposureTime();
    g_warning("after");
    // Removed while the vector still exists, because the handler holds a pointer to that local.
    g_log_remove_handler(nullptr, handler);
    // Equality of the whole list checks two things: the host's messages on either side of the
    // camera calls arrived, and no other warning reached the default domain in between.
    EXPECT_EQ(received, (std::vector<std::string>{"before", "after"}));
}

TEST_F(Cameras, UnknownIdentifierIsNamed) {
    // The four words print as one identifier in groups of 8, 4, 4, 4 and 12 digits: 0x89abcdef is
    // split into 89ab-cdef, and 0x00112233 into 0011-2233, whose second half opens the last group.
    const Orvix::ZetGuid unknown{{0x01234567u, 0x89abcdefu, 0x00112233u, 0x44556677u}};
    try {
        Orvix::CreateCamera(unknown);
        // Reached only when CreateCamera returns. An exception of another type is not caught below
        // and fails the test by itself.
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("01234567-89ab-cdef-0011-223344556677"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(Cameras, WriteReachesTheDevice) {
    const FakeAddress& entry = kFakes[1];
    {
        // The block ends this camera's life before the second connection is made, so the value
        // read later must come from the device and not from anything this object remembers.
        auto camera = OpenFake(entry.serial);
        ASSERT_NE(camera, nullptr);
        camera->SetExposureTime(12345.0);
        EXPECT_DOUBLE_EQ(camera->GetExposureTime(), 12345.0);
    }
    // A second connection, made with Aravis directly, reads what the first wrote.
    GError* error = nullptr;
    // GLib wants the error pointer null on entry. Past the check below it is still null, so the
    // next call can use the same variable.
    ArvCamera* second = arv_camera_new(entry.address, &error);
    ASSERT_NE(second, nullptr) << (error != nullptr ? error->message : "");
    const double exposure = arv_camera_get_exposure_time(second, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_DOUBLE_EQ(exposure, 12345.0);
    g_object_unref(second);
}

// One request and the bound it should end at. The expected value is a function too, so the bound
// is asked of the open camera after the request was made and not written down in the table.
struct ClampCase {
    const char* label;
    std::function<void(Orvix::Camera&)> set;
    std::function<double(Orvix::Camera&)> get;
    std::function<double(Orvix::Camera&)> expected;
};

TEST_F(Cameras, RequestsOutsideTheDeviceBoundsAreClamped) {
    auto camera = OpenFake(kFakes[0].serial);
    ASSERT_NE(camera, nullptr);
    // Far above both upper bounds of the fake, 1e7 for exposure and 10 for gain.
    const double huge = 1e12;
    const ClampCase cases[] = {
        {"exposure above", [&](auto& c) { c.SetExposureTime(huge); },
         [](auto& c) { return c.GetExposureTime(); },
         [](auto& c) { return c.GetExposureTimeMax(); }},
        {"exposure below", [](auto& c) { c.SetExposureTime(-5.0); },
         [](auto& c) { return c.GetExposureTime(); },
         [](auto& c) { return c.GetExposureTimeMin(); }},
        {"gain above", [&](auto& c) { c.SetGain(huge); }, [](auto& c) { return c.GetGain(); },
         [](auto& c) { return c.GetGainMax(); }},
        {"gain below", [](auto& c) { c.SetGain(-5.0); }, [](auto& c) { return c.GetGain(); },
         [](auto& c) { return c.GetGainMin(); }},
    };
    // The cases share one camera. Each first writes its own request, so it does not depend on the
    // value the case before it left.
    for (const ClampCase& c : cases) {
        c.set(*camera);
        EXPECT_DOUBLE_EQ(c.get(*camera), c.expected(*camera)) << c.label;
    }
    // The fake's own bounds, not the interface's.
    EXPECT_DOUBLE_EQ(camera->GetExposureTimeMax(), 1e7);
    // NaN compares as neither below the minimum nor above the maximum, so there is no bound to
    // clamp it to. It is refused with an exception, unlike the numbers above.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(camera->SetExposureTime(nan), std::invalid_argument);
    EXPECT_THROW(camera->SetGain(nan), std::invalid_argument);
}

// The fake offers gain only in raw steps: whole steps, within its raw range.
TEST_F(Cameras, RawOnlyGainIsInTheDeviceSteps) {
    auto camera = OpenFake(kFakes[0].serial);
    ASSERT_NE(camera, nullptr);
    // The gain calls below must therefore work through GainRaw although the standard name is not
    // there.
    EXPECT_FALSE(camera->HasFeature("Gain"));
    EXPECT_TRUE(camera->HasFeature("GainRaw"));
    EXPECT_DOUBLE_EQ(camera->GetGainMin(), 0.0);
    EXPECT_DOUBLE_EQ(camera->GetGainMax(), 10.0);
    // 3.4 lies between two raw steps and must come back as 3. Rounding to nearest and rounding
    // down agree here, so this settles only that steps are whole.
    camera->SetGain(3.4);
    EXPECT_DOUBLE_EQ(camera->GetGain(), 3.0);
}

TEST_F(Cameras, MissingFeaturesAreNamedAndListed) {
    auto camera = OpenFake(kFakes[2].serial);
    ASSERT_NE(camera, nullptr);
    const std::vector<std::string> features = camera->GetFeatures();
    // Searches the list taken once above. The checks below hold it against HasFeature, so the two
    // ways of asking must agree on the named features.
    const auto listed = [&](const std::string& name) {
        return std::find(features.begin(), features.end(), name) != features.end();
    };
    // Pairs a feature the fake lacks with a call that needs it. Getters and a setter of text as
    // well as of a number are among them.
    const struct {
        const char* feature;
        std::function<void(Orvix::Camera&)> call;
    } missing[] = {
        {"DeviceTemperature", [](auto& c) { c.GetDeviceTemperature(); }},
        {"DeviceUserID", [](auto& c) { c.SetDeviceUserID("line 3"); }},
        {"Gamma", [](auto& c) { c.SetGamma(1.0); }},
        {"BlackLevel", [](auto& c) { c.GetBlackLevel(); }},
        {"ReverseX", [](auto& c) { c.GetReverseX(); }},
    };
    for (const auto& m : missing) {
        EXPECT_FALSE(camera->HasFeature(m.feature)) << m.feature;
        EXPECT_FALSE(listed(m.feature)) << m.feature;
        try {
            m.call(*camera);
            // Non-fatal, so the remaining features are still tried after one of them fails.
            ADD_FAILURE() << m.feature << ": no exception";
        } catch (const Orvix::FeatureMissing& e) {
            // Binding to the base class makes the compiler check that FeatureMissing is a
            // std::logic_error, and the message is then read as a caller that knows only the base
            // would read it.
            const std::logic_error& base = e;
            EXPECT_EQ(e.Feature(), m.feature);
            EXPECT_NE(std::string(base.what()).find(m.feature), std::string::npos);
        }
    }
    // Found under the standard name or a fallback.
    for (const char* present : {"ExposureTime", "WidthMax", "HeightMax", "PixelFormat",
                                "AcquisitionFrameRate", "GevSCPSPacketSize"}) {
        EXPECT_TRUE(camera->HasFeature(present)) << present;
        EXPECT_TRUE(listed(present)) << present;
    }
    EXPECT_GT(camera->GetWidthMax(), 0);
    // The address as a number, highest byte first: 0x7f is 127 and the last byte is 4, which is
    // the address of kFakes[2]. The cast to a reference throws if the camera is not a GigECamera.
    EXPECT_EQ(dynamic_cast<Orvix::GigECamera&>(*camera).GetGevCurrentIPAddress(), 0x7f000004u);
}

TEST_F(Cameras, RefusesWhatTheDeviceRefuses) {
    auto camera = OpenFake(kFakes[2].serial);
    ASSERT_NE(camera, nullptr);
    // 1 << 20 is 1048576 pixels. A width beyond the device's range is refused, whereas exposure
    // and gain are clamped.
    EXPECT_THROW(camera->SetWidth(1 << 20), std::out_of_range);
    EXPECT_THROW(camera->SetPixelFormat("NoSuchFormat"), std::invalid_argument);
    // After two refusals the same camera must still take a format the device does have.
    camera->SetPixelFormat("Mono16");
    EXPECT_EQ(camera->GetPixelFormat(), "Mono16");
    camera->SetPixelFormat("Mono8");
}

TEST_F(Cameras, GrabsFramesFromTheFake) {
    auto camera = OpenFake(kFakes[0].serial);
    ASSERT_NE(camera, nullptr);
    camera->SetWidth(256);
    camera->SetHeight(128);
    // At one byte per pixel the frame is 256 * 128 = 32768 bytes. The size is read after width and
    // height are set, since it follows from them.
    const std::size_t payload = camera->GetPayloadSize();
    EXPECT_EQ(payload, 256u * 128u);
    camera->AcquisitionStart();
    EXPECT_TRUE(camera->IsAcquiring());
    // The image size must not change while frames of the agreed payload are arriving, so the
    // setter throws until acquisition is stopped.
    EXPECT_THROW(camera->SetWidth(128), std::logic_error);
    // Sixteen bytes larger than a frame, so that Grab returning the payload shows it reports the
    // bytes of the image and not the size of the buffer.
    std::vector<std::uint8_t> frame(payload + 16);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(camera->Grab(frame.data(), frame.size()), payload);
    }
    EXPECT_EQ(camera->GetFrameCount(), 3u);
    // The buffer starts as zeros, so a byte other than zero within the payload shows that image
    // data was written.
    EXPECT_NE(*std::max_element(frame.begin(), frame.begin() + payload), 0);
    camera->AcquisitionStop();
    EXPECT_FALSE(camera->IsAcquiring());
}

TEST_F(Cameras, OneCameraFromSeveralThreads) {
    auto camera = OpenFake(kFakes[1].serial);
    ASSERT_NE(camera, nullptr);
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    // The threads only count what goes wrong, and the total is checked once on the test's own
    // thread after they are joined.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // An exception that left the thread function would end the whole process, so it is
                // caught here and counted.
                try {
                    camera->SetExposureTime(1000.0 + t);
                    // Another thread may have written between this thread's write and read, so its
                    // own value cannot be expected. The values written are 1000 to 1003, and
                    // anything lower was written by none of them.
                    if (camera->GetExposureTime() < 1000.0) {
                        ++failures;
                    }
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    // The threads use the camera and the counter by reference, so they must end before the count
    // is read and before either is destroyed.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
}

// A fake in a child process, killed while a camera of it is open.
TEST_F(Cameras, LostDeviceFailsWithinTheTimeoutThenAtOnce) {
    // A process of its own can be killed alone, while the fixture's fakes run on in this one.
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.6", "ORVX-LOST");
    ASSERT_TRUE(fake.Started());

    auto camera = OpenFake("ORVX-LOST");
    ASSERT_NE(camera, nullptr);
    // A write that succeeds before the kill shows that the failure below comes from losing the
    // device.
    camera->SetExposureTime(2000.0);
    ASSERT_TRUE(fake.Kill());

    // Aravis gives up on a register after 5 tries of 500 ms.
    auto start = Clock::now();
    // The first call after the loss has to find it out: 5 tries of 500 ms are 2.5 s, which leaves
    // a margin under the 4 s allowed.
    EXPECT_THROW(camera->GetExposureTime(), Orvix::DeviceLost);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    // By now the camera is known to be lost. A single try of a register lasts up to 500 ms, so the
    // 10 ms allowed below is met only when these calls fail without waiting for the device.
    const std::function<void()> later[] = {
        [&] { camera->SetExposureTime(10.0); },
        [&] { camera->GetWidth(); },
        [&] { camera->AcquisitionStart(); },
    };
    for (const auto& call : later) {
        start = Clock::now();
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Orvix::DeviceLost& e) {
            const std::runtime_error& base = e;
            EXPECT_NE(std::string(base.what()).find("lost"), std::string::npos);
        }
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(10));
    }
}

// USB3 Vision has no fake: Aravis's in-process "Fake" interface device stands for the road every
// non-GigE device takes, a standard Camera.
TEST_F(Cameras, NonGigEDevicesAreStandardCameras) {
    arv_enable_interface("Fake");
    const auto cameras = Orvix::EnumerateCameras();
    // Found by transport, because discovery reports this non-GigE device as USB3 Vision. The
    // vendor and model checks below confirm that it is the in-process one.
    const auto fake = std::find_if(cameras.begin(), cameras.end(), [](const auto& info) {
        return info.transport == Orvix::Transport::USB3Vision;
    });
    ASSERT_NE(fake, cameras.end());
    EXPECT_EQ(fake->vendor, "Aravis");
    EXPECT_EQ(fake->model, "Fake");
    EXPECT_FALSE(fake->address.empty());
    auto camera = Orvix::CreateCamera(fake->guid);
    EXPECT_EQ(dynamic_cast<Orvix::GigECamera*>(camera.get()), nullptr);
    camera->Open();
    camera->SetExposureTime(5000.0);
    EXPECT_DOUBLE_EQ(camera->GetExposureTime(), 5000.0);
    EXPECT_THROW(camera->GetDeviceTemperature(), Orvix::FeatureMissing);
}

}  // namespace

namespace {

// A rogue on the camera network beside one sound camera: its answers cost a round a bounded
// time, whatever it claims, and the sound camera stays listed as it is.
class HostileDiscovery : public testing::Test {
  protected:
    void SetUp() override {
        ORVIX_REQUIRE_PRIVATE_NETWORK();
        m_fake = arv_gv_fake_camera_new("127.0.0.2", "ORVX-SOUND");
        ASSERT_NE(m_fake, nullptr);
        ASSERT_TRUE(arv_gv_fake_camera_is_running(m_fake));
    }
    // GoogleTest runs this after a failed SetUp as well, when the fake may not have been made,
    // hence the null check.
    void TearDown() override {
        if (m_fake != nullptr) {
            g_object_unref(m_fake);
        }
    }

    // Null when no entry has the serial. The pointer leads into the vector passed in and is lost
    // as soon as that vector is assigned again.
    static const Orvix::CameraInfo* BySerial(const std::vector<Orvix::CameraInfo>& cameras,
                                             const std::string& serial) {
        const auto found = std::find_if(cameras.begin(), cameras.end(),
                                        [&](const auto& info) { return info.serial == serial; });
        return found == cameras.end() ? nullptr : &*found;
    }

    // Seconds one EnumerateCameras takes, and what it listed.
    static double TimedRound(std::vector<Orvix::CameraInfo>& cameras) {
        const auto start = Clock::now();
        // Replaces the caller's list, so pointers obtained from it earlier no longer hold and
        // entries must be looked up again after each round.
        cameras = Orvix::EnumerateCameras();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // The process's resident and peak resident memory, in MiB.
    static std::pair<double, double> Memory() {
        std::FILE* status = std::fopen("/proc/self/status", "r");
        double rss = 0, peak = 0;
        if (status != nullptr) {
            char line[256];
            while (std::fgets(line, sizeof line, status) != nullptr) {
                long kib = 0;
                // sscanf returns 1 only if the text before the number matched as well, so other
                // lines of the file fall through both patterns.
                if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) {
                    rss = kib / 1024.0;
                } else if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
                    peak = kib / 1024.0;
                }
            }
            std::fclose(status);
        }
        return {rss, peak};
    }

    ArvGvFakeCamera* m_fake = nullptr;
};

// What one rogue is told to do: how many devices to claim and how long to flood.
struct RogueCase {
    const char* label;
    int claimed;
    std::chrono::milliseconds flood;
};

// The source addresses a rogue answers from, and the most devices a round believes from each.
const std::vector<std::string> kRogueSources = {"127.0.0.20", "127.0.0.21", "127.0.0.22",
                                                "127.0.0.23", "127.0.0.24", "127.0.0.25",
                                                "127.0.0.26", "127.0.0.27"};
// With the eight sources above this allows 8 * 4 = 32 rogue entries in a listing, fewer than the
// 100 devices one of the cases claims.
constexpr std::size_t kPerSource = 4;

TEST_F(HostileDiscovery, RoundsStayBoundedAndTheSoundCameraStaysAvailable) {
    std::vector<Orvix::CameraInfo> cameras;
    // The first round's time is thrown away, so that one-off costs of the first call stay out of
    // the quiet time measured next.
    TimedRound(cameras);
    const double quiet = TimedRound(cameras);
    const Orvix::CameraInfo* sound = BySerial(cameras, "ORVX-SOUND");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->state, Orvix::CameraState::Available) << sound->reason;
    std::printf("round without a rogue: %.3f s\n", quiet);

    const RogueCase cases[] = {
        {"20 silent devices", 20, std::chrono::milliseconds(0)},
        {"100 silent devices", 100, std::chrono::milliseconds(0)},
        {"a one-second flood", 0, std::chrono::milliseconds(1000)},
    };
    for (const RogueCase& c : cases) {
        // Taken anew for each case, so the 64 MiB below bounds the growth within one case and not
        // the sum over all of them.
        const double before = Memory().first;
        // Lives for one pass of the loop, so the rogues of two cases never answer together.
        const OrvixCameraTest::RogueResponder rogue(kRogueSources, c.claimed, c.flood);
        ASSERT_TRUE(rogue.Running()) << c.label;
        // The second round runs against the same rogue, after whatever the first one left behind.
        for (int round = 0; round < 2; ++round) {
            const double took = TimedRound(cameras);
            const auto [rss, peak] = Memory();
            std::printf(
                "%s, round %d: %.3f s (%.2fx the quiet round), %ld answers sent, "
                "%.1f MiB resident (peak %.1f MiB)\n",
                c.label, round + 1, took, took / quiet, rogue.Sent(), rss, peak);
            // The limit is a fixed time. The ratio to the quiet round is only printed, since a
            // very short quiet round would make it swing.
            EXPECT_LT(took, 3.0) << c.label;
#if !defined(__SANITIZE_ADDRESS__)
            // AddressSanitizer holds freed memory in quarantine: the bound is the plain build's.
            EXPECT_LT(rss - before, 64.0) << c.label;
#endif
            // Looked up again because the round has replaced the list the old pointer led into.
            sound = BySerial(cameras, "ORVX-SOUND");
            ASSERT_NE(sound, nullptr) << c.label;
            EXPECT_EQ(sound->state, Orvix::CameraState::Available) << c.label << sound->reason;
            EXPECT_EQ(sound->address, "127.0.0.2") << c.label;
            const auto claimed = std::count_if(cameras.begin(), cameras.end(), [](const auto& i) {
                return i.vendor == "Orvix Rogue";
            });
            // Shows that the rogue was heard at all. Without this the upper limits would also hold
            // for a rogue that never got an answer through.
            EXPECT_GT(claimed, 0) << c.label;
            EXPECT_LE(static_cast<std::size_t>(claimed), kRogueSources.size() * kPerSource)
                << c.label;
            for (const Orvix::CameraInfo& info : cameras) {
                if (info.vendor == "Orvix Rogue") {
                    EXPECT_EQ(info.state, Orvix::CameraState::Unreachable) << info.address;
                }
            }
        }
    }
}

// A watch's rounds are the same bounded discovery: beside a rogue claiming many silent devices
// and flooding, the sound camera is announced at the first round, and one that comes later at the
// round after it.
TEST_F(HostileDiscovery, AWatchAnnouncesInTimeBesideARogue) {
    const OrvixCameraTest::RogueResponder rogue(kRogueSources, 100,
                                                std::chrono::milliseconds(3000));
    ASSERT_TRUE(rogue.Running());
    // Guards the list of arrivals: the watch calls back on another thread while this one sleeps
    // and polls.
    std::mutex mutex;
    std::vector<std::pair<std::string, Clock::time_point>> arrived;
    const auto start = Clock::now();
    // Declared after the mutex and the list its callback uses by reference, so it is destroyed
    // before them.
    const auto watch = Orvix::WatchCameras(
        [&](const Orvix::CameraInfo& info, Orvix::CameraEvent event) {
            // Rogue devices arrive as events too and are dropped here, so the list holds only the
            // cameras the test waits for.
            if (event == Orvix::CameraEvent::Arrived && info.vendor != "Orvix Rogue") {
                const std::lock_guard<std::mutex> lock(mutex);
                arrived.emplace_back(info.serial, Clock::now());
            }
        },
        std::chrono::milliseconds(200));
    // Returns the time by value, because a reference into the list could not be used once the lock
    // is released.
    const auto seen = [&](const std::string& serial) -> std::optional<Clock::time_point> {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [name, at] : arrived) {
            if (name == serial) {
                return at;
            }
        }
        return std::nullopt;
    };
    // Polls every 20 ms for up to 10 s, well past the limits checked at the end, so a late arrival
    // is still measured and reported. The time returned was taken in the callback, so the polling
    // step adds nothing to it. On a timeout the result is empty.
    const auto waitFor = [&](const std::string& serial) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!seen(serial) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return seen(serial);
    };
    const auto sound = waitFor("ORVX-SOUND");
    ASSERT_TRUE(sound);
    // Started only once the first camera has been announced, so it has to be found by a watch that
    // is already running.
    ArvGvFakeCamera* late = arv_gv_fake_camera_new("127.0.0.3", "ORVX-LATE");
    ASSERT_NE(late, nullptr);
    const auto lateStart = Clock::now();
    const auto lateSeen = waitFor("ORVX-LATE");
    // This fake is not in the fixture's care, so it is released before the check below can leave
    // the test.
    g_object_unref(late);
    ASSERT_TRUE(lateSeen);
    const double first = std::chrono::duration<double>(*sound - start).count();
    const double next = std::chrono::duration<double>(*lateSeen - lateStart).count();
    std::printf("beside the rogue: the first camera announced after %.3f s, a later one %.3f s\n",
                first, next);
    EXPECT_LT(first, 2.0);
    EXPECT_LT(next, 3.0);
}

struct SpoofCase {
    const char* label;
    bool copiesIdentity;  // the victim's vendor, model and serial, another MAC
};

// An answer from elsewhere that claims the victim's address lists beside it, flagged, never in
// its place.
TEST_F(HostileDiscovery, AnAnswerClaimingAnotherDevicesAddressIsFlagged) {
    const auto first = Orvix::EnumerateCameras();
    const Orvix::CameraInfo* victim = BySerial(first, "ORVX-SOUND");
    ASSERT_NE(victim, nullptr);
    // A copy, since it is compared with the listings of both cases below.
    const Orvix::CameraInfo real = *victim;
    for (const SpoofCase& c :
         {SpoofCase{"own identity", false}, SpoofCase{"copied identity", true}}) {
        // In the copied case the serial equals the victim's, so a lookup by serial could return
        // either entry. The checks below therefore select by address and then by MAC.
        const std::string serial = c.copiesIdentity ? real.serial : "ORVX-SPOOF";
        const OrvixCameraTest::GvcpResponder spoof("127.0.0.9", "127.0.0.2", "255.0.0.0", serial,
                                                   OrvixCameraTest::GvcpResponder::Answer::Whole,
                                                   0x5a,
                                                   OrvixCameraTest::GvcpResponder::Force::Moves,
                                                   c.copiesIdentity ? real.vendor : "Orvix Test",
                                                   c.copiesIdentity ? real.model : "Responder");
        ASSERT_TRUE(spoof.Running()) << c.label;
        const auto cameras = Orvix::EnumerateCameras();
        // Makes sure the forged answer was really sent; otherwise the listing would say nothing
        // about how it is treated.
        EXPECT_GT(spoof.Answered(), 0) << c.label;
        std::vector<const Orvix::CameraInfo*> atVictim;
        for (const Orvix::CameraInfo& info : cameras) {
            if (info.address == "127.0.0.2") {
                atVictim.push_back(&info);
            }
        }
        ASSERT_EQ(atVictim.size(), 2u) << c.label;
        // The MAC address is the one thing that still differs when vendor, model and serial are
        // copied.
        const auto isReal = [&](const Orvix::CameraInfo* info) {
            return info->macAddress == real.macAddress;
        };
        const auto victimNow = std::find_if(atVictim.begin(), atVictim.end(), isReal);
        // With exactly two entries at the address, finding one that matches and one that does not
        // means there is one of each.
        const auto forged = std::find_if_not(atVictim.begin(), atVictim.end(), isReal);
        ASSERT_NE(victimNow, atVictim.end()) << c.label;
        ASSERT_NE(forged, atVictim.end()) << c.label;
        EXPECT_EQ((*victimNow)->state, Orvix::CameraState::Available)
            << c.label << ": " << (*victimNow)->reason;
        EXPECT_EQ((*victimNow)->guid, real.guid) << c.label;
        EXPECT_EQ((*forged)->state, Orvix::CameraState::Unreachable) << c.label;
        EXPECT_NE((*forged)->reason.find("also claims the address 127.0.0.2"), std::string::npos)
            << c.label << ": " << (*forged)->reason;
        // The reason must also name the address the answer came from, besides the one it claims.
        EXPECT_NE((*forged)->reason.find("127.0.0.9"), std::string::npos) << (*forged)->reason;
        // The identifier opens the device, not the forged answer.
        auto camera = Orvix::CreateCamera(real.guid);
        ASSERT_NE(camera, nullptr) << c.label;
        camera->Open();
        EXPECT_EQ(dynamic_cast<Orvix::GigECamera&>(*camera).GetGevCurrentIPAddress(), 0x7f000002u)
            << c.label;
    }
}

struct UnaskedCase {
    const char* label;
    OrvixCameraTest::GvcpResponder::Answer answer;
    bool listed;
};

// A discovery answer counts only as the answer to this round's own request.
TEST_F(HostileDiscovery, OnlyAnswersToTheRoundsRequestAreListed) {
    using Answer = OrvixCameraTest::GvcpResponder::Answer;
    // The first case is the control: the same responder is listed when it echoes the right request
    // id, so its absence in the second case is due to the id alone.
    for (const UnaskedCase& c : {UnaskedCase{"its request id", Answer::Whole, true},
                                 UnaskedCase{"another request id", Answer::OtherId, false}}) {
        const OrvixCameraTest::GvcpResponder responder("127.0.0.8", "127.0.0.8", "255.0.0.0",
                                                       "ORVX-ASKED", c.answer);
        ASSERT_TRUE(responder.Running()) << c.label;
        const auto cameras = Orvix::EnumerateCameras();
        // An answer must have gone out in both cases, so that not being listed means it was
        // rejected and not that nothing was sent.
        EXPECT_GT(responder.Answered(), 0) << c.label;
        EXPECT_EQ(BySerial(cameras, "ORVX-ASKED") != nullptr, c.listed) << c.label;
        const Orvix::CameraInfo* sound = BySerial(cameras, "ORVX-SOUND");
        ASSERT_NE(sound, nullptr) << c.label;
        EXPECT_EQ(sound->state, Orvix::CameraState::Available) << c.label << sound->reason;
    }
}

}  // namespace
