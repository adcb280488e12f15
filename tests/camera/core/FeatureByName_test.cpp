// The interface's features by name: the same checks, clamping and errors as the typed members.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "CameraLookup.h"
#include "OrvixCamera.h"
#include "Outcome.h"

namespace {

using OrvixTest::Outcome;
using OrvixTest::OutcomeOf;

// Text writes run from a table: each row gets a fresh GigE camera, SetFeatureText is called inside
// OutcomeOf, which turns the result or the exception into an Outcome, and the feature is then read
// back. A row that works states the text expected afterwards, and a refused one must leave the old
// value in place. Two further tests use standard cameras for numbers, bounds, commands and the
// locks held while acquiring.
struct Write {
    const char* feature;
    const char* text;
    Outcome outcome;
    // What the typed member reads afterwards, as text; null when the write is refused.
    const char* readBack;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Write.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Write& write, std::ostream* out) {
    *out << write.feature << " = " << write.text;
}

class FeatureByName : public testing::TestWithParam<Write> {};

TEST_P(FeatureByName, WritesTextWithTheTypedMembersRules) {
    const Write& write = GetParam();
    Orvix::GigECamera camera(4);
    camera.Open();
    // Only a refused write to an existing feature needs the old value. Reading a missing feature
    // would itself throw, outside OutcomeOf, and end the test before the write.
    const std::string before = write.readBack == nullptr && write.outcome != Outcome::FeatureMissing
                                   ? camera.GetFeatureText(write.feature)
                                   : "";
    EXPECT_EQ(OutcomeOf([&] { camera.SetFeatureText(write.feature, write.text); }), write.outcome);
    if (write.readBack != nullptr) {
        EXPECT_EQ(camera.GetFeatureText(write.feature), write.readBack);
    } else if (write.outcome != Outcome::FeatureMissing) {
        EXPECT_EQ(camera.GetFeatureText(write.feature), before) << "a refused write changed it";
    }
}

// Out-of-range values meet two rules. Exposure and gain are clamped, so "1" reads back as 10 and
// "99" as 24, while width, frame rate and packet size are refused and keep their value. The user
// ID "seventeen letters" is 17 characters long and is refused, not cut short. Writes to
// DeviceModelName and PayloadSize fail as logic errors whatever the text.
INSTANTIATE_TEST_SUITE_P(
    Writes, FeatureByName,
    testing::Values(Write{"ExposureTime", "250.5", Outcome::Works, "250.5"},
                    Write{"ExposureTime", "1", Outcome::Works, "10"},  // clamped to the minimum
                    Write{"ExposureTime", "nan", Outcome::InvalidArgument, nullptr},
                    Write{"ExposureTime", "fast", Outcome::InvalidArgument, nullptr},
                    Write{"Gain", "99", Outcome::Works, "24"},
                    Write{"Width", "640", Outcome::Works, "640"},
                    Write{"Width", "10.5", Outcome::InvalidArgument, nullptr},
                    Write{"Width", "5000", Outcome::OutOfRange, nullptr},
                    Write{"PixelFormat", "RGB8", Outcome::Works, "RGB8"},
                    Write{"PixelFormat", "Bogus8", Outcome::InvalidArgument, nullptr},
                    Write{"AcquisitionFrameRate", "0", Outcome::OutOfRange, nullptr},
                    Write{"AcquisitionFrameRate", "1001", Outcome::OutOfRange, nullptr},
                    Write{"ReverseX", "true", Outcome::Works, "true"},
                    Write{"ReverseX", "maybe", Outcome::InvalidArgument, nullptr},
                    Write{"TriggerMode", "On", Outcome::Works, "On"},
                    Write{"DeviceUserID", "left bench", Outcome::Works, "left bench"},
                    Write{"DeviceUserID", "seventeen letters", Outcome::LengthError, nullptr},
                    Write{"DeviceModelName", "other", Outcome::LogicError, nullptr},
                    Write{"PayloadSize", "1", Outcome::LogicError, nullptr},
                    Write{"GevCurrentIPAddress", "0", Outcome::InvalidArgument, nullptr},
                    Write{"GevSCPSPacketSize", "100", Outcome::OutOfRange, nullptr},
                    Write{"GevSCPSPacketSize", "9000", Outcome::Works, "9000"},
                    Write{"NoSuchFeature", "1", Outcome::FeatureMissing, nullptr}));

TEST(FeatureByNameOnly, NumbersBoundsAndCommands) {
    Orvix::Camera camera(5);
    camera.Open();
    EXPECT_EQ(
        camera.GetFeatureBounds("ExposureTime"),
        (std::pair<double, double>{camera.GetExposureTimeMin(), camera.GetExposureTimeMax()}));
    camera.SetFeatureNumber("Width", 320);
    EXPECT_EQ(camera.GetWidth(), 320);
    // The upper bound follows the width just written: with 320 set, the offset can reach WidthMax
    // minus 320. The width write must therefore come first.
    EXPECT_EQ(camera.GetFeatureBounds("OffsetX"),
              (std::pair<double, double>{0, static_cast<double>(camera.GetWidthMax() - 320)}));
    EXPECT_EQ(camera.GetFeatureNumber("WidthMax"), static_cast<double>(camera.GetWidthMax()));
    // A boolean reads as a number, 0 for false. Writing 2 is refused instead of being taken as
    // true.
    EXPECT_EQ(camera.GetFeatureNumber("ReverseY"), 0);
    EXPECT_EQ(OutcomeOf([&] { camera.SetFeatureNumber("ReverseY", 2); }), Outcome::InvalidArgument);
}

TEST(FeatureByNameOnly, CommandsRunAndLocksHoldWhileAcquiring) {
    Orvix::Camera camera(6);
    camera.Open();
    // Writing to a command feature runs it, here with empty text, and the count of 1 shows that it
    // ran exactly once.
    camera.SetFeatureText("TriggerSoftware", "");
    EXPECT_EQ(camera.GetSoftwareTriggerCount(), 1u);
    camera.SetFeatureText("AcquisitionStart", "");
    EXPECT_TRUE(camera.IsAcquiring());
    EXPECT_EQ(OutcomeOf([&] { camera.SetFeatureText("PixelFormat", "Mono16"); }),
              Outcome::LogicError);
    EXPECT_EQ(OutcomeOf([&] { camera.SetFeatureNumber("Height", 100); }), Outcome::LogicError);
    // The offset stays writable while acquiring, unlike the pixel format and height above: it
    // moves the image region without changing the size of a frame.
    EXPECT_EQ(OutcomeOf([&] { camera.SetFeatureNumber("OffsetY", 0); }), Outcome::Works);
    // A command can be run but holds no value, so reading it is a logic error.
    EXPECT_EQ(OutcomeOf([&] { (void)camera.GetFeatureText("AcquisitionStart"); }),
              Outcome::LogicError);
    camera.SetFeatureText("AcquisitionStop", "");
    EXPECT_FALSE(camera.IsAcquiring());
    // An enumeration such as PixelFormat has text but no number here, so the numeric read is a bad
    // argument, even with the camera idle.
    EXPECT_EQ(OutcomeOf([&] { (void)camera.GetFeatureNumber("PixelFormat"); }),
              Outcome::InvalidArgument);
    // This is a standard camera, which lacks the packet size feature that the table's GigE camera
    // accepts.
    EXPECT_EQ(OutcomeOf([&] { (void)camera.GetFeatureText("GevSCPSPacketSize"); }),
              Outcome::FeatureMissing);
}

}  // namespace
