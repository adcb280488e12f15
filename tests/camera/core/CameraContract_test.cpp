// The camera interface's promises (include/orvix/OrvixCamera.h), written once and run against each
// backend: the simulated standard and GigE cameras, and a real camera through Aravis, talking to
// Aravis's fake GigE Vision camera on loopback in a private network namespace
// (tests/support/with-netns.sh). A backend's row says what it has; a case asks the camera which
// features it has, so the same case expects the call to work or to throw FeatureMissing.
#include <arv.h>

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "NetNamespace.h"
#include "OrvixCamera.h"
#include "Outcome.h"

namespace {

using Clock = std::chrono::steady_clock;

// The region most cases work in: frames quick to make and to copy.
constexpr std::int64_t kSmallWidth = 64;
constexpr std::int64_t kSmallHeight = 48;
// 64 * 48 = 3072 pixels, which is also the payload in bytes for Mono8. The cast to size_t lets it
// be compared with GetPayloadSize without mixing signed and unsigned values.
constexpr auto kSmallPixels = static_cast<std::size_t>(kSmallWidth * kSmallHeight);

// NaN fails every ordered comparison, so a check such as value < low || value > high lets it pass.
// The setters need a separate refusal for it, which the NaN rows demand.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

using OrvixTest::Attempt;
using OrvixTest::Outcome;
using OrvixTest::Result;

// A camera of a backend, not yet open, with whatever it needs kept alive behind it.
struct Rig {
    // Members are destroyed in reverse order of declaration, so camera goes first and keep after
    // it. Swapping the two fields would take the fake device away while a camera is still
    // connected to it.
    std::shared_ptr<void> keep;  // released after the camera
    std::unique_ptr<Orvix::Camera> camera;
};

// One row of the table the whole suite runs against. Test bodies don't ask which backend they have
// by name; they go by these fields and by what the camera itself reports, so a new backend should
// need only a new row.
struct Backend {
    const char* name;
    // Starts a fake camera, which discovery must only find on loopback.
    bool startsFake;
    // Called once per test from SetUp, so no state carries over between cases. A maker that fails
    // leaves camera null, and SetUp stops the test on that.
    std::function<Rig()> make;
    bool gige;
    // A simulated device answers feature calls while closed; a real one only once open.
    bool answersWhileClosed;
    // The interface's features it lacks, by their standard names.
    std::vector<std::string> lacks;
    // Which of the values the header names it has.
    std::vector<std::string> pixelFormats;
    // NamedValuesKnownOrInvalid resets the camera to the front entry of this list, and of the
    // lists of pixel formats and trigger sources, so none of them may be empty.
    std::vector<std::string> acquisitionModes;
    std::vector<std::string> triggerSources;
    // The threads of this process that make or carry each frame before the host has it: the
    // simulated device's own, or Aravis's stream thread and its fake's sender.
    int producers;
};

// For Google Test's messages: the row's name, not its bytes.
void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

// These three lists are copied into kBackends while the program starts. Objects in one source file
// are initialized from top to bottom, so the lists must stay above that table.
const std::vector<std::string> kHeaderPixelFormats = {"Mono8", "Mono16", "RGB8"};
const std::vector<std::string> kHeaderAcquisitionModes = {"Continuous", "SingleFrame",
                                                          "MultiFrame"};
const std::vector<std::string> kHeaderTriggerSources = {"Software", "Line0", "Line1"};

// The interface's features by their standard names.
const std::vector<std::string> kStandardFeatures = {
    "DeviceModelName",
    "DeviceSerialNumber",
    "DeviceUserID",
    "DeviceTemperature",
    "ExposureTime",
    "Gain",
    "GainRaw",
    "ExposureAuto",
    "GainAuto",
    "PixelFormat",
    "Width",
    "Height",
    "OffsetX",
    "OffsetY",
    "WidthMax",
    "HeightMax",
    "AcquisitionMode",
    "AcquisitionFrameCount",
    "AcquisitionBurstFrameCount",
    "AcquisitionStart",
    "AcquisitionStop",
    "AcquisitionFrameRate",
    "TriggerSelector",
    "TriggerMode",
    "TriggerSource",
    "TriggerActivation",
    "TriggerDelay",
    "TriggerSoftware",
    "PayloadSize",
    "BlackLevel",
    "Gamma",
    "BalanceWhiteAuto",
    "ReverseX",
    "ReverseY",
    "GevCurrentIPAddress",
    "GevDeviceMACAddress",
    "GevSCPSPacketSize",
};

// An exact, case-sensitive match. NamedValuesKnownOrInvalid relies on this when it expects "mono8"
// to be refused although "Mono8" is in the list.
bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

constexpr const char* kFakeAddress = "127.0.0.2";
// The serial is how FakeGigE recognizes its own device among whatever discovery lists, so it must
// differ from the serial of any other camera that can answer there.
constexpr const char* kFakeSerial = "ORVX-CONTRACT";

// Starts the fake device, then finds it through the library's own discovery, so enumeration and
// CreateCamera are exercised as well. Failures are reported with ADD_FAILURE because the ASSERT
// macros need a function that returns void; the null camera then makes SetUp stop the test.
Rig FakeGigE() {
    ArvGvFakeCamera* fake = arv_gv_fake_camera_new(kFakeAddress, kFakeSerial);
    if (fake == nullptr) {
        ADD_FAILURE() << "no fake camera on " << kFakeAddress;
        return {};
    }
    // Ownership of the fake passes to the shared_ptr at once, with g_object_unref as its deleter,
    // so each return below releases it without further code.
    Rig rig{std::shared_ptr<void>(fake, g_object_unref), nullptr};
    if (arv_gv_fake_camera_is_running(fake) == FALSE) {
        ADD_FAILURE() << "the fake camera on " << kFakeAddress << " is not running";
        return rig;
    }
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.serial == kFakeSerial) {
            rig.camera = Orvix::CreateCamera(info.guid);
            return rig;
        }
    }
    ADD_FAILURE() << "discovery did not list the fake " << kFakeSerial;
    return rig;
}

// Each row states what its device lacks instead of what it has. FeaturesAreTheRowsFeatures checks
// these lists against the camera in both directions, so a feature added to a backend fails there
// until its row is updated.
const Backend kBackends[] = {
    {"SimulatedStandard",
     false,
     [] {
         // Nothing has to be kept alive behind a simulated camera, so keep stays null.
         return Rig{nullptr, std::make_unique<Orvix::Camera>()};
     },
     false,
     true,
     {"GainRaw", "GevCurrentIPAddress", "GevDeviceMACAddress", "GevSCPSPacketSize"},
     kHeaderPixelFormats,
     kHeaderAcquisitionModes,
     kHeaderTriggerSources,
     1},
    {"SimulatedGigE",
     false,
     [] {
         return Rig{nullptr, std::make_unique<Orvix::GigECamera>()};
     },
     true,
     true,
     {"GainRaw"},
     kHeaderPixelFormats,
     kHeaderAcquisitionModes,
     kHeaderTriggerSources,
     1},
    // ExposureTimeAbs 10..1e7 us, GainRaw 0..10, AcquisitionFrameRate 0.1..1000, a 2048 x 2048
    // sensor and no Line1.
    {"AravisFakeGigE",
     true,
     FakeGigE,
     true,
     false,
     {"DeviceUserID", "DeviceTemperature", "Gain", "BlackLevel", "Gamma", "ReverseX", "ReverseY",
      "GevCurrentIPAddress", "GevDeviceMACAddress", "ExposureAuto", "BalanceWhiteAuto",
      "AcquisitionFrameCount", "AcquisitionBurstFrameCount", "TriggerDelay"},
     kHeaderPixelFormats,
     kHeaderAcquisitionModes,
     {"Software", "Line0"},
     2},
};

using Call = std::function<void(Orvix::Camera&)>;
using Read = std::function<double(Orvix::Camera&)>;

// A setter with what it must lead to. `feature` null: every backend has it. `expected` null: a
// value that works is not checked further; a refusal always leaves `read` unchanged.
struct SetCase {
    const char* label;
    const char* feature;
    Call set;
    // The outcome where the feature exists. Expected turns it into FeatureMissing on a backend
    // without the feature, so rows don't repeat that case.
    Outcome outcome;
    // Everything is read as a double so that one row type serves all features. Sizes are cast, and
    // the user ID test maps a string comparison to 1.0 or 0.0.
    Read read;
    // A function and not a number, because some results depend on the device. A clamped exposure
    // is expected to equal whatever GetExposureTimeMax returns on that backend.
    Read expected;
};

// Builds one backend's camera per test and holds the helpers that turn a row's wish into a check.
// SetUp leaves the camera closed, since some cases are about the closed state; the others begin
// with OpenCamera.
class CameraContract : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        // Must come before make, which is what starts the fake device on the network.
        if (GetParam().startsFake) {
            ORVIX_REQUIRE_PRIVATE_NETWORK();
        }
        m_rig = GetParam().make();
        // A fatal failure in SetUp keeps Google Test from running the test body, so Cam can
        // dereference the pointer without checking it.
        ASSERT_NE(m_rig.camera, nullptr);
    }

    // Returns a mutable reference from a const method, which works because a const unique_ptr does
    // not make its target const. The const helpers below can therefore still call the camera.
    Orvix::Camera& Cam() const { return *m_rig.camera; }
    // Needs an open camera to work on all backends: a real device refuses HasFeature while closed,
    // as CallsOnAClosedCamera expects.
    bool Has(const char* feature) const { return Cam().HasFeature(feature); }

    void OpenCamera() {
        Cam().Open();
        ASSERT_TRUE(Cam().IsOpen());
    }

    // What a case expects of this backend: FeatureMissing where it lacks the feature.
    Outcome Expected(const char* feature, Outcome whenPresent) const {
        // A null feature means that every backend has it, so the camera isn't asked at all.
        return feature != nullptr && !Has(feature) ? Outcome::FeatureMissing : whenPresent;
    }

    void ExpectOutcome(const Result& result, Outcome expected, const char* feature) const {
        EXPECT_EQ(result.outcome, expected) << result.what;
        // The name is compared only when a feature was reported missing. Callers pass null when
        // they have no particular name to expect.
        if (result.outcome == Outcome::FeatureMissing && feature != nullptr) {
            EXPECT_EQ(result.feature, feature);
        }
    }

    // Runs one SetCase: read the value, try the write, then compare. A refused write must leave
    // the old value, and an accepted one must read back as the row's expected value, if it has
    // one. Rows share the camera, so each starts from what the previous one left behind.
    void Check(const SetCase& row) {
        SCOPED_TRACE(row.label);
        const Outcome expected = Expected(row.feature, row.outcome);
        // Leaves before the first read. On a missing feature the read would throw as well, outside
        // Attempt, and end the whole test.
        if (expected == Outcome::FeatureMissing) {
            ExpectOutcome(Attempt([&] { row.set(Cam()); }), expected, row.feature);
            return;
        }
        const double before = row.read(Cam());
        ExpectOutcome(Attempt([&] { row.set(Cam()); }), expected, row.feature);
        if (expected != Outcome::Works) {
            // An exact comparison is right here, since both reads should return the same untouched
            // value.
            EXPECT_EQ(row.read(Cam()), before) << "a refused value changed the feature";
        } else if (row.expected) {
            // The expected value is computed after the write. For a request below the minimum,
            // that means reading the minimum back from the device and comparing the two.
            EXPECT_DOUBLE_EQ(row.read(Cam()), row.expected(Cam()));
        }
    }

    // kSmallPixels in Mono8.
    void SmallRegion() {
        // Offsets go to 0 before the size is set. Offset and size together must fit on the sensor,
        // so a leftover offset could make the new width or height be refused.
        Cam().SetOffsetX(0);
        Cam().SetOffsetY(0);
        Cam().SetWidth(kSmallWidth);
        Cam().SetHeight(kSmallHeight);
        Cam().SetPixelFormat("Mono8");
    }

    Rig m_rig;
};

// ---- State -------------------------------------------------------------------------------------

// Calls on a camera that is not open: refused everywhere, answered everywhere, or (feature calls)
// answered by a simulated device and refused by a real one, which must be open first.
TEST_P(CameraContract, CallsOnAClosedCamera) {
    // AsBackend stands for calls whose answer depends on the row's answersWhileClosed: they work
    // on a simulated device and give LogicError on a real one.
    enum class Closed { Refused, Answered, AsBackend };
    const struct {
        const char* label;
        Call call;
        Closed closed;
    } rows[] = {
        {"AcquisitionStart", [](auto& c) { c.AcquisitionStart(); }, Closed::Refused},
        {"Grab", [](auto& c) { c.Grab(nullptr, 0); }, Closed::Refused},
        {"TriggerSoftware", [](auto& c) { c.TriggerSoftware(); }, Closed::Refused},
        {"AcquisitionStop", [](auto& c) { c.AcquisitionStop(); }, Closed::Answered},
        {"Close", [](auto& c) { c.Close(); }, Closed::Answered},
        {"IsOpen", [](auto& c) { EXPECT_FALSE(c.IsOpen()); }, Closed::Answered},
        {"IsAcquiring", [](auto& c) { EXPECT_FALSE(c.IsAcquiring()); }, Closed::Answered},
        {"GetGuid", [](auto& c) { c.GetGuid(); }, Closed::Answered},
        {"GetDeviceModelName", [](auto& c) { EXPECT_FALSE(c.GetDeviceModelName().empty()); },
         Closed::Answered},
        {"GetDeviceSerialNumber", [](auto& c) { EXPECT_FALSE(c.GetDeviceSerialNumber().empty()); },
         Closed::Answered},
        // At least a second, open or not.
        {"GetFrameTimeout",
         [](auto& c) { EXPECT_GE(c.GetFrameTimeout(), std::chrono::milliseconds(1000)); },
         Closed::Answered},
        {"GetFrameCount", [](auto& c) { c.GetFrameCount(); }, Closed::Answered},
        {"HasFeature", [](auto& c) { c.HasFeature("Width"); }, Closed::AsBackend},
        {"GetFeatures", [](auto& c) { c.GetFeatures(); }, Closed::AsBackend},
        {"GetWidth", [](auto& c) { c.GetWidth(); }, Closed::AsBackend},
        {"GetPayloadSize", [](auto& c) { c.GetPayloadSize(); }, Closed::AsBackend},
        {"GetExposureTime", [](auto& c) { c.GetExposureTime(); }, Closed::AsBackend},
        {"SetExposureTime", [](auto& c) { c.SetExposureTime(2000.0); }, Closed::AsBackend},
        {"GetGainMax", [](auto& c) { c.GetGainMax(); }, Closed::AsBackend},
        {"SetPixelFormat", [](auto& c) { c.SetPixelFormat("Mono8"); }, Closed::AsBackend},
        {"SetTriggerMode", [](auto& c) { c.SetTriggerMode(false); }, Closed::AsBackend},
    };
    const Outcome feature = GetParam().answersWhileClosed ? Outcome::Works : Outcome::LogicError;
    // Before the first Open, and again after a Close.
    for (const bool opened : {false, true}) {
        // The second pass opens and closes the camera first, so the same table also shows that
        // Close brings back the closed behaviour in full.
        if (opened) {
            OpenCamera();
            Cam().Close();
        }
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.label) + (opened ? " after Close" : " before Open"));
            const Outcome expected = row.closed == Closed::Refused    ? Outcome::LogicError
                                     : row.closed == Closed::Answered ? Outcome::Works
                                                                      : feature;
            // Attempt turns the exception into a value, so one refused call does not stop the
            // remaining rows.
            ExpectOutcome(Attempt([&] { row.call(Cam()); }), expected, nullptr);
            // Checked after each row, because no call may open the camera or start acquisition as
            // a side effect.
            EXPECT_FALSE(Cam().IsOpen());
            EXPECT_FALSE(Cam().IsAcquiring());
        }
    }
}

// Open and Close must tolerate being repeated, and the second round shows that a closed camera can
// be opened again.
TEST_P(CameraContract, OpenAndCloseTwiceEach) {
    EXPECT_FALSE(Cam().IsOpen());
    for (int round = 0; round < 2; ++round) {
        Cam().Open();
        Cam().Open();
        EXPECT_TRUE(Cam().IsOpen()) << round;
        EXPECT_FALSE(Cam().IsAcquiring()) << round;
        Cam().Close();
        Cam().Close();
        EXPECT_FALSE(Cam().IsOpen()) << round;
    }
}

TEST_P(CameraContract, CloseWhileAcquiringStopsAcquisition) {
    OpenCamera();
    SmallRegion();
    Cam().AcquisitionStart();
    ASSERT_TRUE(Cam().IsAcquiring());
    Cam().Close();
    EXPECT_FALSE(Cam().IsAcquiring());
    EXPECT_FALSE(Cam().IsOpen());
    // Opened again it waits for a start of its own.
    OpenCamera();
    EXPECT_FALSE(Cam().IsAcquiring());
    // The null buffer doesn't matter here: the state is checked first, so the result is LogicError
    // and not a complaint about the size.
    EXPECT_EQ(Attempt([&] { Cam().Grab(nullptr, 0); }).outcome, Outcome::LogicError);
}

TEST_P(CameraContract, AcquisitionStartAndStopAreIdempotent) {
    OpenCamera();
    SmallRegion();
    // Stopping a camera that was not started must do nothing, and do so without an error.
    Cam().AcquisitionStop();
    EXPECT_FALSE(Cam().IsAcquiring());
    Cam().AcquisitionStart();
    Cam().AcquisitionStart();
    EXPECT_TRUE(Cam().IsAcquiring());
    std::vector<std::uint8_t> frame(Cam().GetPayloadSize());
    // A frame still has to arrive after the doubled start, which shows that the second call did
    // not disturb the running stream.
    EXPECT_EQ(Cam().Grab(frame.data(), frame.size()), frame.size());
    Cam().AcquisitionStop();
    EXPECT_FALSE(Cam().IsAcquiring());
    Cam().AcquisitionStop();
    EXPECT_FALSE(Cam().IsAcquiring());
    EXPECT_TRUE(Cam().IsOpen());
}

// ---- Features ----------------------------------------------------------------------------------

TEST_P(CameraContract, FeaturesAreTheRowsFeatures) {
    // HasFeature and GetFeatures are two ways to ask the same question, so both are compared with
    // the row for each standard name.
    OpenCamera();
    const std::vector<std::string> features = Cam().GetFeatures();
    for (const std::string& name : kStandardFeatures) {
        const bool has = !Contains(GetParam().lacks, name);
        EXPECT_EQ(Cam().HasFeature(name), has) << name;
        EXPECT_EQ(Contains(features, name), has) << name;
    }
    // The reverse direction: a backend may not report a name outside kStandardFeatures. Extending
    // the interface therefore means extending that list too.
    for (const std::string& name : features) {
        EXPECT_TRUE(Contains(kStandardFeatures, name)) << name;
    }
    // Gain in decibels or in raw steps, never both and never neither.
    EXPECT_NE(Has("Gain"), Has("GainRaw"));
    EXPECT_FALSE(Cam().HasFeature("NoSuchFeature"));
    // The static type is Camera for all rows, so a cast at run time is needed to see whether the
    // maker really produced a GigE camera.
    EXPECT_EQ(dynamic_cast<Orvix::GigECamera*>(&Cam()) != nullptr, GetParam().gige);
}

// Each call works where the backend has the feature and names it in a FeatureMissing where not.
TEST_P(CameraContract, MissingFeaturesThrowFeatureMissing) {
    OpenCamera();
    // Null on a standard camera. The Gev rows below capture it and would dereference it, which is
    // why the loop skips them in that case.
    auto* gige = dynamic_cast<Orvix::GigECamera*>(&Cam());
    const struct {
        const char* feature;
        Call call;
    } rows[] = {
        {"DeviceUserID", [](auto& c) { c.GetDeviceUserID(); }},
        {"DeviceUserID", [](auto& c) { c.SetDeviceUserID("line 3"); }},
        {"DeviceTemperature", [](auto& c) { c.GetDeviceTemperature(); }},
        {"BlackLevel", [](auto& c) { c.GetBlackLevel(); }},
        {"BlackLevel", [](auto& c) { c.SetBlackLevel(8.0); }},
        {"Gamma", [](auto& c) { c.GetGamma(); }},
        {"Gamma", [](auto& c) { c.SetGamma(1.0); }},
        {"ReverseX", [](auto& c) { c.GetReverseX(); }},
        {"ReverseX", [](auto& c) { c.SetReverseX(false); }},
        {"ReverseY", [](auto& c) { c.GetReverseY(); }},
        {"ReverseY", [](auto& c) { c.SetReverseY(false); }},
        {"TriggerSoftware", [](auto& c) { c.TriggerSoftware(); }},
        {"GevDeviceMACAddress", [&](auto&) { gige->GetGevDeviceMACAddress(); }},
        {"GevCurrentIPAddress", [&](auto&) { gige->SetGevCurrentIPAddress(0x7f000002u); }},
        {"GevSCPSPacketSize", [&](auto&) { gige->GetGevSCPSPacketSize(); }},
    };
    for (const auto& row : rows) {
        if (std::string(row.feature).starts_with("Gev") && gige == nullptr) {
            continue;
        }
        SCOPED_TRACE(row.feature);
        // Expected asks the camera about each feature, so the table needs no column per backend.
        // On the Aravis fake, for instance, Gamma has to give FeatureMissing with that name, while
        // GevSCPSPacketSize works.
        ExpectOutcome(Attempt([&] { row.call(Cam()); }), Expected(row.feature, Outcome::Works),
                      row.feature);
    }
}

// What the transport knows answers even where the device has no feature for it.
TEST_P(CameraContract, IdentityAnswersWithoutItsFeature) {
    OpenCamera();
    EXPECT_FALSE(Cam().GetDeviceSerialNumber().empty());
    EXPECT_FALSE(Cam().GetDeviceModelName().empty());
    if (auto* gige = dynamic_cast<Orvix::GigECamera*>(&Cam())) {
        // The Aravis row lists GevCurrentIPAddress as lacking, yet reading the address must still
        // work there. Only the setter, tried in the test above, needs the device to have the
        // feature.
        EXPECT_NE(gige->GetGevCurrentIPAddress(), 0u);
    }
}

// ---- Ranges and clamping -----------------------------------------------------------------------

TEST_P(CameraContract, ExposureAndGainClampAndRefuseNaN) {
    // Exposure and gain pull a number that is out of range to the nearest limit instead of
    // refusing it. With the fake's exposure range of 10 to 1e7, half the minimum asks for 5 and
    // reads back 10, and twice the maximum asks for 2e7 and reads back 1e7. NaN has no nearest
    // limit, so it is refused.
    OpenCamera();
    const Read exposure = [](auto& c) { return c.GetExposureTime(); };
    const Read exposureMin = [](auto& c) { return c.GetExposureTimeMin(); };
    const Read exposureMax = [](auto& c) { return c.GetExposureTimeMax(); };
    const Read gain = [](auto& c) { return c.GetGain(); };
    const Read gainMin = [](auto& c) { return c.GetGainMin(); };
    const Read gainMax = [](auto& c) { return c.GetGainMax(); };
    const SetCase rows[] = {
        {"exposure within", nullptr, [](auto& c) { c.SetExposureTime(5000.0); }, Outcome::Works,
         exposure, [](auto&) { return 5000.0; }},
        {"exposure at min", nullptr, [](auto& c) { c.SetExposureTime(c.GetExposureTimeMin()); },
         Outcome::Works, exposure, exposureMin},
        {"exposure below min", nullptr,
         [](auto& c) { c.SetExposureTime(c.GetExposureTimeMin() / 2); }, Outcome::Works, exposure,
         exposureMin},
        {"exposure negative", nullptr, [](auto& c) { c.SetExposureTime(-5.0); }, Outcome::Works,
         exposure, exposureMin},
        {"exposure -inf", nullptr, [](auto& c) { c.SetExposureTime(-kInfinity); }, Outcome::Works,
         exposure, exposureMin},
        {"exposure above max", nullptr,
         [](auto& c) { c.SetExposureTime(c.GetExposureTimeMax() * 2); }, Outcome::Works, exposure,
         exposureMax},
        {"exposure 1e12", nullptr, [](auto& c) { c.SetExposureTime(1e12); }, Outcome::Works,
         exposure, exposureMax},
        {"exposure +inf", nullptr, [](auto& c) { c.SetExposureTime(kInfinity); }, Outcome::Works,
         exposure, exposureMax},
        {"exposure NaN", nullptr, [](auto& c) { c.SetExposureTime(kNaN); },
         Outcome::InvalidArgument, exposure, nullptr},
        {"gain within", nullptr, [](auto& c) { c.SetGain(3.0); }, Outcome::Works, gain,
         [](auto&) { return 3.0; }},
        {"gain below min", nullptr, [](auto& c) { c.SetGain(-5.0); }, Outcome::Works, gain,
         gainMin},
        {"gain -inf", nullptr, [](auto& c) { c.SetGain(-kInfinity); }, Outcome::Works, gain,
         gainMin},
        {"gain above max", nullptr, [](auto& c) { c.SetGain(c.GetGainMax() + 100.0); },
         Outcome::Works, gain, gainMax},
        {"gain 1e12", nullptr, [](auto& c) { c.SetGain(1e12); }, Outcome::Works, gain, gainMax},
        {"gain NaN", nullptr, [](auto& c) { c.SetGain(kNaN); }, Outcome::InvalidArgument, gain,
         nullptr},
    };
    EXPECT_LT(Cam().GetExposureTimeMin(), Cam().GetExposureTimeMax());
    // The row that asks for half the minimum depends on this: with a minimum of 0, half of it
    // would not lie below the range.
    EXPECT_GT(Cam().GetExposureTimeMin(), 0.0);
    EXPECT_LT(Cam().GetGainMin(), Cam().GetGainMax());
    for (const SetCase& row : rows) {
        Check(row);
    }
}

// Too large for any whole raw step of gain: still the maximum.
TEST_P(CameraContract, HugeGainClampsToMax) {
    OpenCamera();
    // 1e30 is far beyond a 64-bit integer, which ends near 9.2e18, and converting such a double to
    // an integer is undefined in C++. The clamp therefore has to come before any conversion to
    // whole steps.
    for (const double request : {kInfinity, 1e30}) {
        SCOPED_TRACE(request);
        // Moves the gain to a known value near the minimum first, so that reaching the maximum
        // must come from the second write.
        Cam().SetGain(Cam().GetGainMin() + 1.0);
        Cam().SetGain(request);
        const double gain = Cam().GetGain();
        EXPECT_EQ(gain, Cam().GetGainMax());
    }
}

TEST_P(CameraContract, FrameRateAboveZeroAtMost1000) {
    OpenCamera();
    // To a thousandth: the fake keeps the frame period in whole microseconds (30 reads back as
    // 30.0003).
    const Read rate = [](auto& c) { return std::round(c.GetAcquisitionFrameRate() * 1e3) / 1e3; };
    // Builds a setter for one rate. The value is captured by copy because the returned function
    // outlives this call.
    const auto set = [](double value) {
        return [value](Orvix::Camera& c) { c.SetAcquisitionFrameRate(value); };
    };
    const auto is = [](double value) { return [value](Orvix::Camera&) { return value; }; };
    const SetCase rows[] = {
        {"30", nullptr, set(30.0), Outcome::Works, rate, is(30.0)},
        {"1000", nullptr, set(1000.0), Outcome::Works, rate, is(1000.0)},
        {"0.5", nullptr, set(0.5), Outcome::Works, rate, is(0.5)},
        {"0", nullptr, set(0.0), Outcome::OutOfRange, rate, nullptr},
        {"-1", nullptr, set(-1.0), Outcome::OutOfRange, rate, nullptr},
        {"1000.5", nullptr, set(1000.5), Outcome::OutOfRange, rate, nullptr},
        {"1e9", nullptr, set(1e9), Outcome::OutOfRange, rate, nullptr},
        {"+inf", nullptr, set(kInfinity), Outcome::OutOfRange, rate, nullptr},
        {"NaN", nullptr, set(kNaN), Outcome::OutOfRange, rate, nullptr},
    };
    for (const SetCase& row : rows) {
        Check(row);
    }
}

// Above zero and within the device's own range: a rate below the device's minimum is refused.
TEST_P(CameraContract, FrameRateJustAboveZero) {
    OpenCamera();
    // The branch follows the range the device reports. The fake starts at 0.1, so 0.05 must be
    // refused there; a device whose minimum is 0.05 or lower has to accept it and return it
    // exactly.
    const double minimum = Cam().GetFeatureBounds("AcquisitionFrameRate").first;
    const Result result = Attempt([&] { Cam().SetAcquisitionFrameRate(0.05); });
    if (minimum <= 0.05) {
        EXPECT_EQ(result.outcome, Outcome::Works) << result.what;
        EXPECT_EQ(Cam().GetAcquisitionFrameRate(), 0.05);
    } else {
        EXPECT_EQ(result.outcome, Outcome::OutOfRange) << result.what;
    }
}

// A size or offset outside the range is refused and the old one kept, so a caller is not handed a
// region it did not ask for. The order of the rows matters: the width is set to 64 before OffsetX
// 16 is tried, because at full width there would be no room to shift.
TEST_P(CameraContract, GeometryIsCheckedNotClamped) {
    OpenCamera();
    // With both offsets at 0 the whole sensor is available, which the rows setting WidthMax and
    // HeightMax need in order to work.
    Cam().SetOffsetX(0);
    Cam().SetOffsetY(0);
    const Read width = [](auto& c) { return static_cast<double>(c.GetWidth()); };
    const Read height = [](auto& c) { return static_cast<double>(c.GetHeight()); };
    const Read offsetX = [](auto& c) { return static_cast<double>(c.GetOffsetX()); };
    const Read offsetY = [](auto& c) { return static_cast<double>(c.GetOffsetY()); };
    const SetCase rows[] = {
        {"Width 0", "Width", [](auto& c) { c.SetWidth(0); }, Outcome::OutOfRange, width, nullptr},
        {"Width -1", "Width", [](auto& c) { c.SetWidth(-1); }, Outcome::OutOfRange, width, nullptr},
        {"Width WidthMax + 1", "Width", [](auto& c) { c.SetWidth(c.GetWidthMax() + 1); },
         Outcome::OutOfRange, width, nullptr},
        {"Width WidthMax", "Width", [](auto& c) { c.SetWidth(c.GetWidthMax()); }, Outcome::Works,
         width, [](auto& c) { return static_cast<double>(c.GetWidthMax()); }},
        {"Width kSmallWidth", "Width", [](auto& c) { c.SetWidth(kSmallWidth); }, Outcome::Works,
         width, [](auto&) { return static_cast<double>(kSmallWidth); }},
        {"Height 0", "Height", [](auto& c) { c.SetHeight(0); }, Outcome::OutOfRange, height,
         nullptr},
        {"Height HeightMax + 1", "Height", [](auto& c) { c.SetHeight(c.GetHeightMax() + 1); },
         Outcome::OutOfRange, height, nullptr},
        {"Height HeightMax", "Height", [](auto& c) { c.SetHeight(c.GetHeightMax()); },
         Outcome::Works, height, [](auto& c) { return static_cast<double>(c.GetHeightMax()); }},
        {"Height kSmallHeight", "Height", [](auto& c) { c.SetHeight(kSmallHeight); },
         Outcome::Works, height, [](auto&) { return static_cast<double>(kSmallHeight); }},
        {"OffsetX -1", "OffsetX", [](auto& c) { c.SetOffsetX(-1); }, Outcome::OutOfRange, offsetX,
         nullptr},
        {"OffsetX WidthMax + 1", "OffsetX", [](auto& c) { c.SetOffsetX(c.GetWidthMax() + 1); },
         Outcome::OutOfRange, offsetX, nullptr},
        {"OffsetX 16", "OffsetX", [](auto& c) { c.SetOffsetX(16); }, Outcome::Works, offsetX,
         [](auto&) { return 16.0; }},
        {"OffsetY -1", "OffsetY", [](auto& c) { c.SetOffsetY(-1); }, Outcome::OutOfRange, offsetY,
         nullptr},
        {"OffsetY HeightMax + 1", "OffsetY", [](auto& c) { c.SetOffsetY(c.GetHeightMax() + 1); },
         Outcome::OutOfRange, offsetY, nullptr},
        {"OffsetY 8", "OffsetY", [](auto& c) { c.SetOffsetY(8); }, Outcome::Works, offsetY,
         [](auto&) { return 8.0; }},
    };
    // The small region has to be smaller than the sensor, or the later offset rows would have no
    // space to move into.
    EXPECT_GT(Cam().GetWidthMax(), kSmallWidth);
    EXPECT_GT(Cam().GetHeightMax(), kSmallHeight);
    for (const SetCase& row : rows) {
        Check(row);
    }
    // The rows end at 64 x 48, so 3072 bytes are expected. The test sets no pixel format and so
    // also relies on each backend starting in one with a byte per pixel.
    EXPECT_EQ(Cam().GetPayloadSize(), kSmallPixels);
}

// Width and OffsetX (Height and OffsetY) share the sensor: together they stay on it.
TEST_P(CameraContract, RegionStaysOnTheSensor) {
    OpenCamera();
    Cam().SetOffsetX(0);
    Cam().SetOffsetY(0);
    Cam().SetWidth(kSmallWidth);
    Cam().SetHeight(kSmallHeight);
    const Read width = [](auto& c) { return static_cast<double>(c.GetWidth()); };
    const Read height = [](auto& c) { return static_cast<double>(c.GetHeight()); };
    const Read offsetX = [](auto& c) { return static_cast<double>(c.GetOffsetX()); };
    const Read offsetY = [](auto& c) { return static_cast<double>(c.GetOffsetY()); };
    // Each axis runs through three rows that build on each other. On a sensor 2048 wide with a
    // width of 64, offset 1984 fits exactly, 1985 is refused, and with the offset still at 1984 a
    // width of 65 would reach 2049 and is refused too.
    const SetCase rows[] = {
        {"OffsetX WidthMax - Width", "OffsetX",
         [](auto& c) { c.SetOffsetX(c.GetWidthMax() - c.GetWidth()); }, Outcome::Works, offsetX,
         nullptr},
        {"OffsetX one past", "OffsetX",
         [](auto& c) { c.SetOffsetX(c.GetWidthMax() - c.GetWidth() + 1); }, Outcome::OutOfRange,
         offsetX, nullptr},
        {"Width one wider", "Width", [](auto& c) { c.SetWidth(c.GetWidth() + 1); },
         Outcome::OutOfRange, width, nullptr},
        {"OffsetY HeightMax - Height", "OffsetY",
         [](auto& c) { c.SetOffsetY(c.GetHeightMax() - c.GetHeight()); }, Outcome::Works, offsetY,
         nullptr},
        {"OffsetY one past", "OffsetY",
         [](auto& c) { c.SetOffsetY(c.GetHeightMax() - c.GetHeight() + 1); }, Outcome::OutOfRange,
         offsetY, nullptr},
        {"Height one taller", "Height", [](auto& c) { c.SetHeight(c.GetHeight() + 1); },
         Outcome::OutOfRange, height, nullptr},
    };
    for (const SetCase& row : rows) {
        Check(row);
    }
}

TEST_P(CameraContract, PacketSizeAndAddressAreChecked) {
    OpenCamera();
    auto* gige = dynamic_cast<Orvix::GigECamera*>(&Cam());
    if (gige == nullptr) {
        // A standard camera has no GigE features, not even by name.
        EXPECT_FALSE(Has("GevSCPSPacketSize"));
        EXPECT_FALSE(Has("GevCurrentIPAddress"));
        return;
    }
    const Read packet = [gige](auto&) { return static_cast<double>(gige->GetGevSCPSPacketSize()); };
    // The setters work on the GigE pointer and ignore the camera passed in, since the base class
    // that Call takes does not offer these methods.
    const auto set = [gige](std::uint32_t bytes) {
        return [gige, bytes](Orvix::Camera&) { gige->SetGevSCPSPacketSize(bytes); };
    };
    const auto is = [](double value) { return [value](Orvix::Camera&) { return value; }; };
    // A double holds any 32-bit value exactly, so comparing addresses this way loses nothing.
    const Read address = [gige](auto&) {
        return static_cast<double>(gige->GetGevCurrentIPAddress());
    };
    const auto setAddress = [gige](std::uint32_t value) {
        return [gige, value](Orvix::Camera&) { gige->SetGevCurrentIPAddress(value); };
    };
    // Both ends of the packet range are allowed: 576 and 9000 work, while 575 and 9001 are
    // refused. The address rows have a null feature because reading the address works without it
    // and the bad values are refused in either case.
    const SetCase rows[] = {
        {"packet 1500", "GevSCPSPacketSize", set(1500), Outcome::Works, packet, is(1500)},
        {"packet 576", "GevSCPSPacketSize", set(576), Outcome::Works, packet, is(576)},
        {"packet 9000", "GevSCPSPacketSize", set(9000), Outcome::Works, packet, is(9000)},
        {"packet 575", "GevSCPSPacketSize", set(575), Outcome::OutOfRange, packet, nullptr},
        {"packet 0", "GevSCPSPacketSize", set(0), Outcome::OutOfRange, packet, nullptr},
        {"packet 9001", "GevSCPSPacketSize", set(9001), Outcome::OutOfRange, packet, nullptr},
        // Refused before the device is asked, so alike with or without the feature.
        {"address 0", nullptr, setAddress(0u), Outcome::InvalidArgument, address, nullptr},
        {"address broadcast", nullptr, setAddress(0xffffffffu), Outcome::InvalidArgument, address,
         nullptr},
    };
    for (const SetCase& row : rows) {
        Check(row);
    }
}

TEST_P(CameraContract, UserIDAtMost16Characters) {
    OpenCamera();
    // SetCase deals in numbers, so the string check is folded into one: 1.0 if the ID reads back
    // as written, 0.0 if not.
    const SetCase rows[] = {
        {"16 characters", "DeviceUserID", [](auto& c) { c.SetDeviceUserID("sixteen-chars-ok"); },
         Outcome::Works,
         [](auto& c) { return c.GetDeviceUserID() == "sixteen-chars-ok" ? 1.0 : 0.0; },
         [](auto&) { return 1.0; }},
    };
    for (const SetCase& row : rows) {
        Check(row);
    }
    // The length is checked before the device is asked: refused alike without the feature.
    const Result tooLong = Attempt([&] { Cam().SetDeviceUserID("seventeen-chars-x"); });
    EXPECT_EQ(tooLong.outcome, Outcome::LengthError) << tooLong.what;
    if (Has("DeviceUserID")) {
        // The ID of 17 characters must be refused as a whole. Cutting it to 16 characters would
        // show up here as a different value.
        EXPECT_EQ(Cam().GetDeviceUserID(), "sixteen-chars-ok");
    }
}

// The values the header names work where the backend has them and are invalid_argument where
// not; a name no device has is invalid_argument everywhere. A refusal keeps the value.
TEST_P(CameraContract, NamedValuesKnownOrInvalid) {
    OpenCamera();
    using Get = std::function<std::string(Orvix::Camera&)>;
    using Put = std::function<void(Orvix::Camera&, const std::string&)>;
    // named holds what the header promises and has holds what this backend offers. Both are
    // references, which is fine because the lists they point to outlive the test.
    const struct {
        const char* feature;
        const std::vector<std::string>& named;
        const std::vector<std::string>& has;
        Get get;
        Put put;
    } rows[] = {
        {"PixelFormat", kHeaderPixelFormats, GetParam().pixelFormats,
         [](auto& c) { return c.GetPixelFormat(); },
         [](auto& c, const std::string& v) { c.SetPixelFormat(v); }},
        {"AcquisitionMode", kHeaderAcquisitionModes, GetParam().acquisitionModes,
         [](auto& c) { return c.GetAcquisitionMode(); },
         [](auto& c, const std::string& v) { c.SetAcquisitionMode(v); }},
        {"TriggerSource", kHeaderTriggerSources, GetParam().triggerSources,
         [](auto& c) { return c.GetTriggerSource(); },
         [](auto& c, const std::string& v) { c.SetTriggerSource(v); }},
    };
    for (const auto& row : rows) {
        // A copy, since the header's list is shared and constant. It gets three extra values that
        // no backend offers: an unknown name, an empty one and one that differs only in case.
        std::vector<std::string> values = row.named;
        values.emplace_back("NoSuchValue");
        values.emplace_back("");
        values.emplace_back("mono8");
        for (const std::string& value : values) {
            SCOPED_TRACE(std::string(row.feature) + " \"" + value + "\"");
            const std::string before = row.get(Cam());
            const bool known = Contains(row.has, value);
            ExpectOutcome(Attempt([&] { row.put(Cam(), value); }),
                          known ? Outcome::Works : Outcome::InvalidArgument, row.feature);
            // Covers both outcomes. On the fake, Line0 works and reads back; Line1 is then
            // refused, so the source must still be Line0.
            EXPECT_EQ(row.get(Cam()), known ? value : before);
        }
        // Back to the first, so that later rows start alike.
        row.put(Cam(), row.has.front());
    }
}

// ---- Locked while acquiring --------------------------------------------------------------------

TEST_P(CameraContract, FormatAndSizeLockedWhileAcquiring) {
    OpenCamera();
    SmallRegion();
    // Continuous keeps the stream running through all the attempts, and it differs from the
    // MultiFrame that the last row tries to set.
    Cam().SetAcquisitionMode("Continuous");
    const struct {
        const char* feature;
        Call set;
        // Each row's value differs from what SmallRegion and the line above set, so false here
        // really means that the write did not get through.
        std::function<bool(Orvix::Camera&)> isSet;
    } rows[] = {
        {"Width", [](auto& c) { c.SetWidth(32); }, [](auto& c) { return c.GetWidth() == 32; }},
        {"Height", [](auto& c) { c.SetHeight(24); }, [](auto& c) { return c.GetHeight() == 24; }},
        {"PixelFormat", [](auto& c) { c.SetPixelFormat("Mono16"); },
         [](auto& c) { return c.GetPixelFormat() == "Mono16"; }},
        {"AcquisitionMode", [](auto& c) { c.SetAcquisitionMode("MultiFrame"); },
         [](auto& c) { return c.GetAcquisitionMode() == "MultiFrame"; }},
    };
    const std::size_t payload = Cam().GetPayloadSize();
    Cam().AcquisitionStart();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.feature) + " while acquiring");
        ExpectOutcome(Attempt([&] { row.set(Cam()); }), Expected(row.feature, Outcome::LogicError),
                      row.feature);
        EXPECT_FALSE(row.isSet(Cam()));
    }
    EXPECT_TRUE(Cam().IsAcquiring());
    // The payload is what callers size their buffers by, so it must not change while frames are
    // arriving.
    EXPECT_EQ(Cam().GetPayloadSize(), payload);
    Cam().AcquisitionStop();
    // The same writes have to work once acquisition has stopped. That shows the refusals came from
    // the lock and not from the values.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.feature) + " after AcquisitionStop");
        ExpectOutcome(Attempt([&] { row.set(Cam()); }), Expected(row.feature, Outcome::Works),
                      row.feature);
        EXPECT_TRUE(row.isSet(Cam()));
    }
}

// What does not shape the frame may change while frames flow.
TEST_P(CameraContract, ExposureGainRateAndTriggerChangeWhileAcquiring) {
    OpenCamera();
    SmallRegion();
    Cam().AcquisitionStart();
    const Call rows[] = {
        [](auto& c) { c.SetExposureTime(4000.0); },
        [](auto& c) { c.SetGain(c.GetGainMin()); },
        [](auto& c) { c.SetAcquisitionFrameRate(20.0); },
        [](auto& c) { c.SetTriggerMode(false); },
        [](auto& c) { c.SetTriggerSource("Software"); },
    };
    for (const Call& row : rows) {
        const Result result = Attempt([&] { row(Cam()); });
        EXPECT_EQ(result.outcome, Outcome::Works) << result.what;
    }
    // Reads two of the values back, to show that the writes took effect during acquisition and
    // were not just accepted and dropped.
    EXPECT_DOUBLE_EQ(Cam().GetExposureTime(), 4000.0);
    EXPECT_DOUBLE_EQ(Cam().GetAcquisitionFrameRate(), 20.0);
    EXPECT_TRUE(Cam().IsAcquiring());
}

// Offsets leave the payload as it is: they move while acquiring.
TEST_P(CameraContract, OffsetsMoveWhileAcquiring) {
    OpenCamera();
    SmallRegion();
    Cam().AcquisitionStart();
    // SmallRegion leaves the region at 64 x 48 in the corner, so a shift of 8 stays on the sensor.
    EXPECT_EQ(Attempt([&] { Cam().SetOffsetX(8); }).outcome, Outcome::Works);
    EXPECT_EQ(Attempt([&] { Cam().SetOffsetY(8); }).outcome, Outcome::Works);
    EXPECT_EQ(Cam().GetOffsetX(), 8);
    EXPECT_EQ(Cam().GetOffsetY(), 8);
}

// ---- Grab --------------------------------------------------------------------------------------

TEST_P(CameraContract, GrabNeedsAcquisition) {
    OpenCamera();
    SmallRegion();
    std::vector<std::uint8_t> frame(Cam().GetPayloadSize());
    // An open camera can be idle in two ways, not yet started or already stopped, and Grab has to
    // refuse both alike.
    for (const bool started : {false, true}) {
        if (started) {
            Cam().AcquisitionStart();
            Cam().AcquisitionStop();
        }
        SCOPED_TRACE(started ? "after AcquisitionStop" : "before AcquisitionStart");
        EXPECT_EQ(Attempt([&] { Cam().Grab(frame.data(), frame.size()); }).outcome,
                  Outcome::LogicError);
        // The state is refused before the buffer is looked at.
        EXPECT_EQ(Attempt([&] { Cam().Grab(nullptr, frame.size()); }).outcome, Outcome::LogicError);
    }
    // None of the refused calls may count as a frame.
    EXPECT_EQ(Cam().GetFrameCount(), 0u);
}

TEST_P(CameraContract, GrabCopiesAtMostTheBufferAndCountsFrames) {
    OpenCamera();
    SmallRegion();
    const std::size_t payload = Cam().GetPayloadSize();
    ASSERT_EQ(payload, kSmallPixels);
    // Filled with zeros and 64 bytes longer than a frame, so that a write past the payload would
    // be visible in the tail at the end of the test.
    std::vector<std::uint8_t> frame(payload + 64, 0);
    // Size and pointer give different errors. A buffer of size 0 is too small whatever the
    // pointer, hence LengthError; a null pointer with a size above 0 is InvalidArgument. No
    // refused row may raise the frame count or stop the acquisition.
    const struct {
        const char* label;
        bool null;
        std::size_t size;
        Outcome outcome;
        std::size_t written;
    } rows[] = {
        {"full buffer", false, payload, Outcome::Works, payload},
        {"larger buffer", false, payload + 64, Outcome::Works, payload},
        // Refused, naming both sizes; the frame stays for the next Grab.
        {"smaller buffer", false, 100, Outcome::LengthError, 0},
        {"null, size 0", true, 0, Outcome::LengthError, 0},
        {"null, size 1", true, 1, Outcome::InvalidArgument, 0},
        {"null, full size", true, payload, Outcome::InvalidArgument, 0},
    };
    Cam().AcquisitionStart();
    std::uint64_t frames = Cam().GetFrameCount();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Stays 0 when Grab throws, because the assignment inside the lambda is then not reached.
        std::size_t written = 0;
        const Result result =
            Attempt([&] { written = Cam().Grab(row.null ? nullptr : frame.data(), row.size); });
        EXPECT_EQ(result.outcome, row.outcome) << result.what;
        EXPECT_EQ(written, row.written);
        if (row.outcome == Outcome::Works) {
            ++frames;
        }
        EXPECT_EQ(Cam().GetFrameCount(), frames);
        EXPECT_TRUE(Cam().IsAcquiring());
    }
    // The larger buffer's tail past the frame stays as it was.
    EXPECT_TRUE(std::all_of(frame.begin() + static_cast<std::ptrdiff_t>(payload), frame.end(),
                            [](std::uint8_t byte) { return byte == 0; }));
    // Guards the checks above: if the buffer had stayed all zeros, they could pass without any
    // image data having been copied.
    EXPECT_NE(*std::max_element(frame.begin(), frame.begin() + 100), 0);
}

TEST_P(CameraContract, PayloadFollowsThePixelFormat) {
    OpenCamera();
    SmallRegion();
    const struct {
        const char* format;
        std::size_t bytesPerPixel;
    } rows[] = {{"Mono8", 1}, {"Mono16", 2}, {"RGB8", 3}, {"Mono8", 1}};
    for (const auto& row : rows) {
        if (!Contains(GetParam().pixelFormats, row.format)) {
            continue;
        }
        SCOPED_TRACE(row.format);
        // Set while stopped, because the format is locked during acquisition. That is why each
        // round starts and stops the stream itself.
        Cam().SetPixelFormat(row.format);
        const std::size_t payload = Cam().GetPayloadSize();
        // 3072 pixels give 3072 bytes in Mono8, 6144 in Mono16 and 9216 in RGB8. The final Mono8
        // row checks that the payload also shrinks again.
        EXPECT_EQ(payload, kSmallPixels * row.bytesPerPixel);
        Cam().AcquisitionStart();
        // The 16 spare bytes make sure that Grab returns the size of the frame and not the size of
        // the buffer.
        std::vector<std::uint8_t> frame(payload + 16);
        EXPECT_EQ(Cam().Grab(frame.data(), frame.size()), payload);
        Cam().AcquisitionStop();
    }
}

TEST_P(CameraContract, SingleFrameStopsAfterItsFrame) {
    OpenCamera();
    SmallRegion();
    Cam().SetAcquisitionMode("SingleFrame");
    Cam().AcquisitionStart();
    std::vector<std::uint8_t> frame(Cam().GetPayloadSize());
    EXPECT_EQ(Cam().Grab(frame.data(), frame.size()), frame.size());
    // Read between the two Grab calls, so it shows that the first frame alone ended the
    // acquisition, with no AcquisitionStop involved.
    const bool acquiring = Cam().IsAcquiring();
    const Outcome second = Attempt([&] { Cam().Grab(frame.data(), frame.size()); }).outcome;
    EXPECT_FALSE(acquiring);
    EXPECT_EQ(second, Outcome::LogicError);
}

TEST_P(CameraContract, SoftwareTriggerMakesAFrame) {
    OpenCamera();
    SmallRegion();
    Cam().SetTriggerSource("Software");
    Cam().SetTriggerMode(true);
    EXPECT_TRUE(Cam().GetTriggerMode());
    Cam().AcquisitionStart();
    // The count is compared with this starting value, so the check is about the one trigger sent
    // below.
    const std::uint64_t triggers = Cam().GetSoftwareTriggerCount();
    Cam().TriggerSoftware();
    EXPECT_EQ(Cam().GetSoftwareTriggerCount(), triggers + 1);
    std::vector<std::uint8_t> frame(Cam().GetPayloadSize());
    EXPECT_EQ(Cam().Grab(frame.data(), frame.size()), frame.size());
    EXPECT_EQ(Cam().GetFrameCount(), 1u);
}

// ---- Frame timeout -----------------------------------------------------------------------------

TEST_P(CameraContract, FrameTimeoutIsASecondPlusTwoFramePeriods) {
    OpenCamera();
    // Starts at the largest value so that the first rate passes the comparison. After that, each
    // higher rate must give a shorter timeout.
    std::chrono::milliseconds previous = std::chrono::milliseconds::max();
    for (const double rate : {1.0, 4.0, 10.0, 25.0, 100.0, 1000.0}) {
        SCOPED_TRACE(rate);
        Cam().SetAcquisitionFrameRate(rate);
        const std::chrono::milliseconds timeout = Cam().GetFrameTimeout();
        // Two periods in milliseconds are 2000 / rate: 3000 ms at 1 frame per second, 1500 at 4,
        // 1080 at 25 and 1002 at 1000. These rates all divide evenly, so the cast drops nothing.
        EXPECT_EQ(timeout.count(), 1000 + static_cast<long>(2000.0 / rate));
        EXPECT_GE(timeout, std::chrono::milliseconds(1000));
        EXPECT_LT(timeout, previous);
        previous = timeout;
    }
}

// With no trigger coming, Grab gives up, not before the timeout, and the camera stays usable.
TEST_P(CameraContract, GrabWithoutAFrameGivesUpAfterTheTimeout) {
    OpenCamera();
    SmallRegion();
    // A high rate keeps the test short: at 100 frames per second the timeout is 1000 + 20 = 1020
    // ms.
    Cam().SetAcquisitionFrameRate(100.0);
    Cam().SetTriggerSource("Software");
    Cam().SetTriggerMode(true);
    const std::chrono::milliseconds timeout = Cam().GetFrameTimeout();
    Cam().AcquisitionStart();
    std::vector<std::uint8_t> frame(Cam().GetPayloadSize());
    const auto start = Clock::now();
    const Result result = Attempt([&] { Cam().Grab(frame.data(), frame.size()); });
    const auto waited = Clock::now() - start;
    EXPECT_EQ(result.outcome, Outcome::RuntimeError) << result.what;
    // Allows 20 ms for timer differences. Only the lower limit is checked, since a busy machine
    // may wake the thread late.
    EXPECT_GE(waited, timeout - std::chrono::milliseconds(20));
    EXPECT_TRUE(Cam().IsAcquiring());
    EXPECT_EQ(Cam().GetFrameCount(), 0u);
    // Acquisition is still running after the timeout, so a trigger sent now must yield a normal
    // frame without a restart.
    Cam().TriggerSoftware();
    EXPECT_EQ(Cam().Grab(frame.data(), frame.size()), frame.size());
}

// ---- Threads -----------------------------------------------------------------------------------

// Two threads read features while a third grabs: every call succeeds and all three finish.
// Each thread's voluntary context switches (its wake-ups from waits) so far, by thread id.
std::map<long, long> WakeUps() {
    std::map<long, long> counts;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // A thread may end between the listing and this open. The stream then has nothing to read,
        // the loop does not run, and the thread is simply left out of the result.
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // rfind with position 0 tests only the start of the line. A plain search would also
            // match the nonvoluntary_ctxt_switches line, which contains the same text.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                counts[std::stol(task.path().filename().string())] =
                    std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return counts;
}

// A frame wakes the host from the thread that finished it: no thread of the library's waits for
// each frame between the transport and the host.
TEST_P(CameraContract, FramesReachTheHostWithNoThreadBetween) {
    // Counts how often each thread of the process wakes while 200 frames are grabbed. A thread
    // that hands on every frame wakes about once per frame and stands out; the test allows as many
    // of those, besides the host, as the backend's row names.
    OpenCamera();
    SmallRegion();
    Cam().SetAcquisitionFrameRate(200.0);
    Cam().AcquisitionStart();
    // The stream's threads have started and settled.
    for (int i = 0; i < 10; ++i) {
        Cam().GrabFrame(std::chrono::seconds(2));
    }
    constexpr long kFrames = 200;
    // Taken after ten frames of warm-up, so the wake-ups of starting the stream are not counted.
    const std::map<long, long> before = WakeUps();
    for (long i = 0; i < kFrames; ++i) {
        Cam().GrabFrame(std::chrono::seconds(2));
    }
    // Taken before AcquisitionStop, since stopping wakes threads as well and may end some of them.
    const std::map<long, long> after = WakeUps();
    Cam().AcquisitionStop();
    // The kernel's thread id, which is what the entries in /proc are named by; std::thread::id
    // would not match them.
    const long host = static_cast<long>(syscall(SYS_gettid));
    std::vector<long> perFrame;
    for (const auto& [thread, count] : after) {
        const auto was = before.find(thread);
        const long woke = count - (was == before.end() ? 0 : was->second);
        // Half of the frames is the limit, so 100 wake-ups out of 200. That leaves room for frames
        // handled without a wait and still passes over threads that wake only now and then.
        if (thread != host && woke >= kFrames / 2) {
            perFrame.push_back(woke);
        }
    }
    EXPECT_LE(static_cast<int>(perFrame.size()), GetParam().producers)
        << "threads woken about once a frame besides the host's and the producers'";
}

TEST_P(CameraContract, FeatureReadsWhileAnotherThreadGrabs) {
    OpenCamera();
    SmallRegion();
    Cam().SetAcquisitionFrameRate(50.0);
    Cam().AcquisitionStart();
    constexpr int kFrames = 20;
    constexpr int kReadsMax = 5000;
    // Both atomics are shared by the three threads: the grabber clears the flag to end the
    // readers, and each thread adds to the failure count, which is judged only at the end.
    std::atomic<bool> grabbing{true};
    std::atomic<int> failures{0};
    // Grabs a fixed number of frames and keeps going after a failure, so it always gets to
    // clearing the flag unless a call hangs.
    const auto grabber = [&] {
        std::vector<std::uint8_t> frame(Cam().GetPayloadSize());
        int grabbed = 0;
        for (int i = 0; i < kFrames; ++i) {
            const Result result = Attempt([&] { Cam().Grab(frame.data(), frame.size()); });
            if (result.outcome == Outcome::Works) {
                ++grabbed;
            } else {
                ++failures;
            }
        }
        grabbing = false;
        return grabbed;
    };
    const auto reader = [&] {
        const Call reads[] = {
            [](auto& c) { c.GetExposureTime(); }, [](auto& c) { c.GetGain(); },
            [](auto& c) { c.GetWidth(); },        [](auto& c) { c.GetPixelFormat(); },
            [](auto& c) { c.GetPayloadSize(); },  [](auto& c) { c.GetAcquisitionFrameRate(); },
            [](auto& c) { c.IsAcquiring(); },     [](auto& c) { c.GetFrameCount(); },
        };
        int done = 0;
        // Ends with the grabber or after 5000 passes, whichever comes first, so a grabber that is
        // stuck does not keep the readers running as well.
        while (grabbing && done < kReadsMax) {
            for (const Call& read : reads) {
                if (Attempt([&] { read(Cam()); }).outcome != Outcome::Works) {
                    ++failures;
                }
            }
            ++done;
        }
        return done;
    };
    // The async policy is given explicitly because the default one may defer the work until get is
    // called. The three would then not overlap, and wait_for would not report ready.
    auto grabbed = std::async(std::launch::async, grabber);
    auto first = std::async(std::launch::async, reader);
    auto second = std::async(std::launch::async, reader);
    // A bound for a hang only: far beyond what 20 frames at 50 per second take.
    for (auto* future : {&grabbed, &first, &second}) {
        if (future->wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            std::fprintf(stderr, "a camera thread did not finish: deadlock\n");
            // Ends the process instead of failing the test, because a future from std::async waits
            // for its thread when destroyed. Returning from here would hang on the same deadlock.
            std::abort();
        }
    }
    EXPECT_EQ(grabbed.get(), kFrames);
    EXPECT_GT(first.get(), 0);
    EXPECT_GT(second.get(), 0);
    EXPECT_EQ(failures, 0);
    // The camera's own count must match the successful grabs, so the readers neither took frames
    // nor disturbed the counter.
    EXPECT_EQ(Cam().GetFrameCount(), static_cast<std::uint64_t>(kFrames));
}

INSTANTIATE_TEST_SUITE_P(Backends, CameraContract, testing::ValuesIn(kBackends),
                         [](const testing::TestParamInfo<Backend>& info) {
                             // The row's name becomes part of the test name, so it has to be
                             // unique and use only letters, digits and underscores, as Google Test
                             // requires.
                             return std::string(info.param.name);
                         });

}  // namespace
