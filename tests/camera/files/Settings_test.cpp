// Settings files of simulated cameras: saved, changed, loaded and read back into a report.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrvixCamera.h"

namespace {

// One file a process: CTest runs the cases of this file at once, each in a process of its own.
std::string TempFile(const std::string& name) {
    // TempDir() already ends in a separator. Within one process the same name gives the same path,
    // so a case can write a file and hand its path to the camera.
    return testing::TempDir() + "orvix-" + std::to_string(getpid()) + "-" + name;
}

// A file that cannot be opened reads as an empty string, not as an error, so checks that a text is
// absent would pass on it; the checks for expected lines catch that.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The stream closes on return, so the text is on disk before
// LoadSettings opens the path.
void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// Matches the feature name exactly and ignores the reason. With the overload below, the tests ask
// the same question of `written`, which holds bare names, and of the three lists of issues.
bool Lists(const std::vector<Orvix::SettingsIssue>& issues, const std::string& feature) {
    return std::any_of(issues.begin(), issues.end(),
                       [&](const Orvix::SettingsIssue& i) { return i.feature == feature; });
}

bool Lists(const std::vector<std::string>& names, const std::string& feature) {
    return std::find(names.begin(), names.end(), feature) != names.end();
}

TEST(Settings, SaveWritesTheModelTheLibraryAndWritableFeaturesOnly) {
    Orvix::GigECamera camera(2);
    camera.Open();
    camera.SetDeviceUserID("left \"one\"");
    const std::string path = TempFile("save.txt");
    const Orvix::SettingsReport report = camera.SaveSettings(path);
    EXPECT_TRUE(report.Ok());
    const std::string text = Read(path);
    EXPECT_NE(text.find("# Model: Orvix GC1290\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# Library: "), std::string::npos) << text;
    // The leading newline ties the name to the start of a line, so a longer name that ends in
    // "Width" cannot match.
    EXPECT_NE(text.find("\nWidth = 1280\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPixelFormat = Mono8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nDeviceUserID = \"left \\\"one\\\"\"\n"), std::string::npos) << text;
    for (const char* absent : {"WidthMax", "PayloadSize", "AcquisitionStart", "DeviceModelName",
                               "GevCurrentIPAddress", "GevDeviceMACAddress"}) {
        // The search stops at the equals sign, so the feature is caught whatever value was saved
        // with it.
        EXPECT_EQ(text.find(std::string("\n") + absent + " ="), std::string::npos) << absent;
        EXPECT_FALSE(Lists(report.written, absent)) << absent;
    }
    EXPECT_TRUE(Lists(report.written, "GevSCPSPacketSize"));
}

TEST(Settings, SaveChangeLoadRestoresEveryValue) {
    Orvix::GigECamera camera(2);
    camera.Open();
    // Width goes first to make room for the offset: 640 + 600 = 1240 fits in 1280, while the full
    // width of 1280 leaves no room to move.
    camera.SetWidth(640);
    camera.SetOffsetX(600);
    camera.SetPixelFormat("Mono16");
    camera.SetExposureTime(2500.0);
    camera.SetReverseY(true);
    camera.SetDeviceUserID("bench");
    const std::string path = TempFile("roundtrip.txt");
    ASSERT_TRUE(camera.SaveSettings(path).Ok());

    // Offsets that do not fit the file's region until its width is loaded, and the width back.
    camera.SetOffsetX(0);
    // Needs the offset back at 0 first: 600 + 1280 would reach 1880.
    camera.SetWidth(1280);
    camera.SetPixelFormat("RGB8");
    camera.SetExposureTime(100.0);
    camera.SetReverseY(false);
    camera.SetDeviceUserID("");
    camera.SetGevSCPSPacketSize(9000);

    const Orvix::SettingsReport report = camera.LoadSettings(path);
    EXPECT_TRUE(report.Ok());
    EXPECT_TRUE(report.refused.empty() && report.clamped.empty() && report.missing.empty());
    EXPECT_EQ(camera.GetWidth(), 640);
    EXPECT_EQ(camera.GetOffsetX(), 600);
    EXPECT_EQ(camera.GetPixelFormat(), "Mono16");
    EXPECT_DOUBLE_EQ(camera.GetExposureTime(), 2500.0);
    EXPECT_TRUE(camera.GetReverseY());
    EXPECT_EQ(camera.GetDeviceUserID(), "bench");
    // The test never set 1500 itself: it is the value the camera had when saved, and loading
    // brings it back over the 9000 set since.
    EXPECT_EQ(camera.GetGevSCPSPacketSize(), 1500u);
    EXPECT_TRUE(Lists(report.written, "OffsetX"));
}

enum class Listed { Written, Refused, Clamped, Missing };

struct Outcome {
    const char* feature;
    Listed listed;
};

// GoogleTest finds this by the argument's namespace and prints the feature's name for a failing
// parameter; without it the struct would be shown as raw bytes.
void PrintTo(const Outcome& outcome, std::ostream* out) { *out << outcome.feature; }

class LoadReport : public testing::TestWithParam<Outcome> {};

// A hand-written file: values out of range for checked features are refused, clamped features
// are clamped, names the camera lacks are missing, and nothing is left out of the report.
TEST_P(LoadReport, NamesEachFeatureWhereItBelongs) {
    // Each parameter loads the whole file into a new camera; only the feature asked about differs.
    const Outcome& outcome = GetParam();
    Orvix::Camera camera(1);
    camera.Open();
    const std::string path = TempFile("hand.txt");
    // OffsetX comes before Width on purpose: at the full width of 1280 an offset of 100 would
    // reach 1380, yet both must load, giving 100 + 640 = 740. The remark after the 100 must not
    // become part of the value.
    Write(path,
          "# written by hand\n"
          "OffsetX = 100   # moved after the width below\n"
          "Width = 640\n"
          "ExposureTime = 1\n"
          "Gain = 99\n"
          "OffsetY = 5000\n"
          "PixelFormat = Mono12\n"
          "GevSCPSPacketSize = 1500\n"
          "NoSuchFeature = 3\n"
          "AcquisitionStart =\n"
          "this line has no equals sign\n"
          "\n"
          "Gamma = 2\n");
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    EXPECT_FALSE(report.Ok());
    const std::string feature = outcome.feature;
    // Comparing two booleans checks absence as well as presence, so these four lines together
    // demand that the feature is in its own list and in no other.
    EXPECT_EQ(Lists(report.written, feature), outcome.listed == Listed::Written) << feature;
    EXPECT_EQ(Lists(report.refused, feature), outcome.listed == Listed::Refused) << feature;
    EXPECT_EQ(Lists(report.clamped, feature), outcome.listed == Listed::Clamped) << feature;
    EXPECT_EQ(Lists(report.missing, feature), outcome.listed == Listed::Missing) << feature;
    for (const auto* issues : {&report.refused, &report.clamped, &report.missing}) {
        for (const Orvix::SettingsIssue& issue : *issues) {
            EXPECT_FALSE(issue.reason.empty()) << issue.feature;
        }
    }
    // The file has 13 lines, and the comment and the blank one do not count: 3 written, 4 refused,
    // 2 clamped and 2 missing make 11. The line without an equals sign is the fourth refusal.
    EXPECT_EQ(report.written.size() + report.refused.size() + report.clamped.size() +
                  report.missing.size(),
              11u);
    EXPECT_EQ(camera.GetWidth(), 640);
    EXPECT_EQ(camera.GetOffsetX(), 100);
    // Clamped values end at the nearest limit, 1 raised to 10 and 99 lowered to 24; refused ones
    // leave the camera's value as it was.
    EXPECT_DOUBLE_EQ(camera.GetExposureTime(), 10.0);
    EXPECT_DOUBLE_EQ(camera.GetGain(), 24.0);
    EXPECT_EQ(camera.GetOffsetY(), 0);
    EXPECT_EQ(camera.GetPixelFormat(), "Mono8");
    EXPECT_FALSE(camera.IsAcquiring()) << "a command in a settings file is not executed";
}

// GevSCPSPacketSize is missing here because the camera is a plain Camera; the GigECamera above
// does save it.
INSTANTIATE_TEST_SUITE_P(
    Features, LoadReport,
    testing::Values(Outcome{"OffsetX", Listed::Written}, Outcome{"Width", Listed::Written},
                    Outcome{"Gamma", Listed::Written}, Outcome{"ExposureTime", Listed::Clamped},
                    Outcome{"Gain", Listed::Clamped}, Outcome{"OffsetY", Listed::Refused},
                    Outcome{"PixelFormat", Listed::Refused},
                    Outcome{"AcquisitionStart", Listed::Refused},
                    Outcome{"GevSCPSPacketSize", Listed::Missing},
                    Outcome{"NoSuchFeature", Listed::Missing}));

// A region from a file, loaded into a camera whose region is elsewhere: the offsets make room
// for a new size only where it needs room, and a region off the sensor is refused by the line
// that takes it off.
struct RegionCase {
    // Serves as the test's name suffix and as part of the file name, so it must be unique and hold
    // only letters, digits or underscores.
    const char* name;
    // The camera's region before the load, then the file's lines.
    std::int64_t width, offsetX;
    const char* file;
    std::int64_t loadedWidth, loadedOffsetX;
    // The one feature whose line must be refused, or an empty string when the whole file must
    // load; never null, as the test reads its first character.
    const char* refused;
};

void PrintTo(const RegionCase& c, std::ostream* out) { *out << c.name; }

class RegionLoad : public testing::TestWithParam<RegionCase> {};

TEST_P(RegionLoad, EndsAsTheFileHasItOrSaysWhichLineCannot) {
    const RegionCase& c = GetParam();
    Orvix::Camera camera(1);
    camera.Open();
    // The numbers in the cases are worked out for a sensor 1280 wide; on another they would prove
    // nothing, so the test stops here.
    ASSERT_EQ(camera.GetWidthMax(), 1280);
    // Offset 0 first lets any width up to 1280 fit, and the width then leaves room for the case's
    // offset, as in 640 + 640 = 1280.
    camera.SetOffsetX(0);
    camera.SetWidth(c.width);
    camera.SetOffsetX(c.offsetX);
    const std::string path = TempFile(std::string("region-") + c.name + ".txt");
    Write(path, c.file);
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    EXPECT_EQ(camera.GetWidth(), c.loadedWidth);
    EXPECT_EQ(camera.GetOffsetX(), c.loadedOffsetX);
    if (*c.refused == '\0') {
        EXPECT_TRUE(report.Ok()) << (report.refused.empty() ? "" : report.refused[0].reason);
    } else {
        ASSERT_EQ(report.refused.size(), 1u);
        EXPECT_EQ(report.refused[0].feature, c.refused);
        EXPECT_NE(report.refused[0].reason.find("out of range"), std::string::npos)
            << report.refused[0].reason;
    }
    for (const char* feature : {"Width", "OffsetX"}) {
        if (std::string(c.file).find(feature) == std::string::npos) {
            continue;
        }
        // Unequal booleans mean exactly one is true: a feature the file sets is either written or
        // refused, never both and never lost.
        EXPECT_NE(Lists(report.written, feature), Lists(report.refused, feature)) << feature;
    }
}

// In OffTheSensorByItsOffset the width loads, then 16 + 1280 = 1296 passes the edge, so OffsetX is
// refused and stays 0. In AWidthAloneKeepsTheOffset no line moves the offset, so 640 + 1280 = 1920
// refuses Width and the region stays put.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionLoad,
    testing::Values(
        RegionCase{"WholeSensorFromTheRight", 640, 640, "Width = 1280\nOffsetX = 0\n", 1280, 0, ""},
        RegionCase{"OffsetFitsOnlyAfterTheWidth", 1280, 0, "OffsetX = 640\nWidth = 640\n", 640, 640,
                   ""},
        RegionCase{"WiderAndMovedLeft", 640, 640, "Width = 1024\nOffsetX = 256\n", 1024, 256, ""},
        RegionCase{"NarrowerStaysPut", 640, 320, "Width = 320\nOffsetX = 320\n", 320, 320, ""},
        RegionCase{"OffTheSensorByItsOffset", 640, 0, "Width = 1280\nOffsetX = 16\n", 1280, 0,
                   "OffsetX"},
        RegionCase{"AWidthAloneKeepsTheOffset", 640, 640, "Width = 1280\n", 640, 640, "Width"}),
    [](const testing::TestParamInfo<RegionCase>& info) { return info.param.name; });

TEST(Settings, ALineThatIsNotAValueIsRefusedByItsNumber) {
    Orvix::Camera camera(1);
    const std::string path = TempFile("bad-line.txt");
    Write(path, "Gamma = 2\nnot a setting\n");
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    ASSERT_EQ(report.refused.size(), 1u);
    // With no feature to name, the issue carries the path and the line's number, counted from 1.
    EXPECT_EQ(report.refused[0].feature, path + ":2");
    EXPECT_TRUE(Lists(report.written, "Gamma"));
}

// While the host acquires, what acquisition locks is refused with the reason; the rest loads.
TEST(Settings, WhatAcquisitionLocksIsRefusedWhileTheHostAcquires) {
    Orvix::Camera camera(1);
    camera.Open();
    const std::string path = TempFile("acquiring.txt");
    Write(path, "Width = 640\nGamma = 1.5\n");
    camera.AcquisitionStart();
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    // Stopped before the checks, so a failed ASSERT cannot leave the test with acquisition
    // running.
    camera.AcquisitionStop();
    ASSERT_TRUE(Lists(report.refused, "Width"));
    EXPECT_NE(report.refused[0].reason.find("acquisition"), std::string::npos)
        << report.refused[0].reason;
    EXPECT_TRUE(Lists(report.written, "Gamma"));
    EXPECT_EQ(camera.GetWidth(), 1280);
    EXPECT_DOUBLE_EQ(camera.GetGamma(), 1.5);
}

TEST(Settings, AFileThatCannotBeWrittenOrReadIsNamed) {
    Orvix::Camera camera(1);
    camera.Open();
    // The process id lands in the folder's name, and nothing creates that folder, so opening the
    // file for writing fails.
    const std::string unwritable = TempFile("no-such-dir/settings.txt");
    try {
        (void)camera.SaveSettings(unwritable);
        ADD_FAILURE() << "saved into a folder that does not exist";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(unwritable), std::string::npos) << e.what();
    }
    const std::string missing = TempFile("never-saved.txt");
    // A file left by an earlier process with the same id would make the load succeed; the result
    // is ignored because usually there is nothing to remove.
    std::remove(missing.c_str());
    try {
        (void)camera.LoadSettings(missing);
        ADD_FAILURE() << "loaded a file that does not exist";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

}  // namespace

// Writing back after a loss is on unless turned off; a camera never lost writes nothing back.
TEST(Settings, ReplayAfterLossIsOnAndWritesNothingBackWithoutALoss) {
    Orvix::Camera camera(5);
    EXPECT_TRUE(camera.GetReplayAfterLoss());
    camera.Open();
    // Changes a setting so that there would be something to write back; the Close and Open that
    // follow are the host's own, not a loss, so the report must stay empty.
    camera.SetWidth(camera.GetWidth() / 2);
    camera.Close();
    camera.Open();
    const Orvix::SettingsReport report = camera.LastReplayReport();
    EXPECT_TRUE(report.written.empty() && report.Ok());
    camera.SetReplayAfterLoss(false);
    EXPECT_FALSE(camera.GetReplayAfterLoss());
}
