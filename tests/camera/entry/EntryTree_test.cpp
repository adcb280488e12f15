// The camera entry's calls for a feature panel, on a simulated camera: the tree as lines of
// fields, a text result asked again with the size it needs, settings reports and user sets, and
// the entry's statuses for a failure and a camera that is gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OrvixCamera.h"
#include "entry/OrvixCameraEntry.h"
#include "entry/OrvixCameraEntryTree.h"

namespace {

// Runs the feature panel's C calls on a simulated camera bound to a token. Calls that return text
// fill a caller's buffer and report the size they need, so Whole calls each one twice, first with
// a short buffer and then with one of the reported size. The tests split the text into lines and
// tab-separated fields, or search it, and compare it with the camera object or the expected
// report. Status 0 is success, -1 a failure and -3 a token whose camera was destroyed.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

class EntryTree : public testing::Test {
  protected:
    void SetUp() override {
        m_camera = std::make_unique<Orvix::Camera>(6);
        m_camera->Open();
        ASSERT_EQ(OrvixCamera_Bind(m_camera.get(), OrvixCameraKindCamera, &m_token, m_error,
                                   sizeof m_error),
                  0);
    }
    // Runs before the fixture's members are destroyed, so the camera is normally still there; a
    // test that destroyed it earlier still has its token to unbind.
    void TearDown() override { OrvixCamera_Unbind(m_token); }

    // The whole text of a call that takes a buffer, asked first with one too small.
    template <typename Call>
    std::string Whole(Call call) {
        std::int32_t needed = 0;
        // The text has to need more than these four bytes. A short buffer is not an error: the
        // call returns 0, leaves the old content alone and reports the size.
        char small[4] = "old";
        EXPECT_EQ(call(small, static_cast<std::int32_t>(sizeof small), &needed), 0) << m_error;
        EXPECT_STREQ(small, "old");
        std::vector<char> buffer(static_cast<std::size_t>(needed));
        std::int32_t again = 0;
        EXPECT_EQ(call(buffer.data(), needed, &again), 0) << m_error;
        // The callable runs twice, so a save or load passed in is requested twice, and its second
        // report must need as much room as the first.
        EXPECT_EQ(again, needed);
        return std::string(buffer.data());
    }

    std::unique_ptr<Orvix::Camera> m_camera;
    std::uint64_t m_token = 0;
    char m_error[256] = {};
};

TEST_F(EntryTree, TheTreeIsOneFeatureALineInTheTreesOrder) {
    const std::string text = Whole([&](char* b, std::int32_t s, std::int32_t* n) {
        return OrvixCamera_ListFeatures(m_token, b, s, n, m_error, sizeof m_error);
    });
    const std::vector<std::string> lines = Split(text, '\n');
    const std::vector<Orvix::FeatureInfo> tree = m_camera->ListFeatures();
    ASSERT_EQ(lines.size(), tree.size());
    for (std::size_t i = 0; i < tree.size(); ++i) {
        SCOPED_TRACE(tree[i].name);
        // getline yields no part after a final separator, so an empty last field would be lost:
        // "a\t" splits into one part, "a\t\t" into two. The added tab keeps the count at 16.
        const std::vector<std::string> fields = Split(lines[i] + "\t", '\t');
        ASSERT_EQ(fields.size(), 16u) << lines[i];
        EXPECT_EQ(fields[0], tree[i].name);
        EXPECT_EQ(fields[3], tree[i].category);
        // Type, access and visibility cross as the numbers of their enums, so renumbering an enum
        // changes what a panel reads.
        EXPECT_EQ(fields[4], std::to_string(static_cast<int>(tree[i].type)));
        EXPECT_EQ(fields[5], std::to_string(static_cast<int>(tree[i].access)));
        EXPECT_EQ(fields[9], std::to_string(static_cast<int>(tree[i].visibility)));
        EXPECT_DOUBLE_EQ(std::stod(fields[13]), tree[i].maximum);
        if (tree[i].name == "PixelFormat") {
            // Eight characters are the seven of "Mono8=1" and the separator 0x1f, which keeps the
            // choices apart without using the tab or newline that split fields and lines.
            EXPECT_EQ(fields[15].substr(0, 8), "Mono8=1\x1f");
        }
    }
}

TEST_F(EntryTree, SettingsReportsAreOneFeatureALine) {
    const std::string path = testing::TempDir() + "orvix-entry-settings.txt";
    const std::string saved = Whole([&](char* b, std::int32_t s, std::int32_t* n) {
        return OrvixCamera_SaveSettings(m_token, path.c_str(), b, s, n, m_error, sizeof m_error);
    });
    EXPECT_NE(saved.find("written\tExposureTime\n"), std::string::npos) << saved;
    {
        // Appended after the saved settings, so ExposureTime now stands in the file twice. The
        // three lines bring out three outcomes: a value out of range is clamped, an unknown name
        // is missing and a zero width is refused.
        std::ofstream edited(path, std::ios::app);
        edited << "ExposureTime = 99999999\nNoSuchFeature = 1\nWidth = 0\n";
    }
    const std::string loaded = Whole([&](char* b, std::int32_t s, std::int32_t* n) {
        return OrvixCamera_LoadSettings(m_token, path.c_str(), b, s, n, m_error, sizeof m_error);
    });
    EXPECT_NE(loaded.find("clamped\tExposureTime\t"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("missing\tNoSuchFeature\tthe camera has no such feature\n"),
              std::string::npos)
        << loaded;
    EXPECT_NE(loaded.find("refused\tWidth\t"), std::string::npos) << loaded;

    std::int32_t needed = 0;
    EXPECT_EQ(OrvixCamera_LoadSettings(m_token, "/nonexistent/settings.txt", nullptr, 0, &needed,
                                       m_error, sizeof m_error),
              -1);
    EXPECT_NE(std::string(m_error).find("/nonexistent/settings.txt"), std::string::npos);
}

TEST_F(EntryTree, UserSetsOfADeviceWithoutThemFailNamingTheFeature) {
    std::int32_t needed = 0;
    EXPECT_EQ(OrvixCamera_ListUserSets(m_token, nullptr, 0, &needed, m_error, sizeof m_error), -1);
    EXPECT_NE(std::string(m_error).find("UserSetSelector"), std::string::npos) << m_error;
    EXPECT_EQ(OrvixCamera_UserSet(m_token, "UserSet1", 1, m_error, sizeof m_error), -1);
    EXPECT_EQ(OrvixCamera_UserSet(m_token, nullptr, 0, m_error, sizeof m_error), -1);
}

TEST_F(EntryTree, ACameraDestroyedIsGone) {
    std::int32_t needed = 0;
    // Succeeds while the camera lives, even with no buffer, so the -3 below comes from destroying
    // it and not from the token.
    EXPECT_EQ(
        OrvixCamera_InvalidatedBy(m_token, "Width", nullptr, 0, &needed, m_error, sizeof m_error),
        0);
    m_camera.reset();
    EXPECT_EQ(OrvixCamera_ListFeatures(m_token, nullptr, 0, &needed, m_error, sizeof m_error), -3);
    EXPECT_EQ(OrvixCamera_UserSet(m_token, "Default", 0, m_error, sizeof m_error), -3);
}

}  // namespace
