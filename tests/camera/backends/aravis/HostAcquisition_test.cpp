// The host's acquisition is the host's: while it acquires, no write by name from the host, the
// control panel (through the entry) or a settings file starts, stops, locks or redirects the
// stream, whatever node it reaches, and the host keeps every frame. An Aravis fake GigE Vision
// camera in this process with the tests' own description, on a loopback address of the private
// namespace.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "InProcessFake.h"
#include "OrvixCamera.h"
#include "entry/OrvixCameraEntry.h"
#include "entry/OrvixCameraEntryTree.h"

namespace {

using namespace std::chrono_literals;
using OrvixTest::FindFeature;

// The description's registers.
constexpr std::uint32_t kTransportLocked = 0x1000;
constexpr std::uint32_t kStreamDestination = 0x0d18;
constexpr std::uint32_t kStreamPort = 0x0d00;

// What a process writes to its standard error while it lives: GLib's and Aravis's messages
// would land there.
class StderrCapture {
  public:
    StderrCapture() : m_file(std::tmpfile()) {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture() {
        Restore();
        std::fclose(m_file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Take() {
        Restore();
        std::rewind(m_file);
        std::string text;
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, m_file)) > 0;) {
            text.append(chunk, got);
        }
        return text;
    }

  private:
    void Restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
    }
    std::FILE* m_file;
    int m_saved = -1;
};

// The panel's side: the camera bound through the entry, as the managed module binds it.
class PanelBinding {
  public:
    explicit PanelBinding(Orvix::Camera& camera) {
        char error[256] = {};
        const bool gige = dynamic_cast<Orvix::GigECamera*>(&camera) != nullptr;
        const void* part = gige
                               ? static_cast<const void*>(dynamic_cast<Orvix::GigECamera*>(&camera))
                               : static_cast<const void*>(&camera);
        EXPECT_EQ(OrvixCamera_Bind(part, gige ? OrvixCameraKindGigECamera : OrvixCameraKindCamera,
                                   &m_token, error, sizeof error),
                  0)
            << error;
    }
    ~PanelBinding() { OrvixCamera_Unbind(m_token); }
    PanelBinding(const PanelBinding&) = delete;
    PanelBinding& operator=(const PanelBinding&) = delete;

    // The entry's refusal, or "" for a write that was made.
    std::string Write(const char* feature, const char* value) const {
        char error[512] = {};
        return OrvixCamera_SetFeatureText(m_token, feature, value, error, sizeof error) == 0
                   ? std::string()
                   : std::string(error);
    }

    // The tree the panel's Features page shows: the lock and its reason of one feature.
    std::pair<bool, std::string> Lock(const std::string& feature) const {
        std::vector<char> buffer(1 << 20);
        std::int32_t needed = 0;
        char error[256] = {};
        EXPECT_EQ(OrvixCamera_ListFeatures(m_token, buffer.data(),
                                           static_cast<std::int32_t>(buffer.size()), &needed, error,
                                           sizeof error),
                  0)
            << error;
        const std::string text(buffer.data());
        const std::size_t line = text.find(feature + '\t');
        if (line == std::string::npos || (line != 0 && text[line - 1] != '\n')) {
            ADD_FAILURE() << "no " << feature << " in the panel's tree";
            return {false, ""};
        }
        // name, display name, description, category, type, access, available, locked, reason
        std::array<std::string, 9> fields;
        std::size_t at = line;
        for (std::string& field : fields) {
            const std::size_t end = text.find('\t', at);
            field = text.substr(at, end - at);
            at = end + 1;
        }
        return {fields[7] == "1", fields[8]};
    }

  private:
    std::uint64_t m_token = 0;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class HostAcquisition : public OrvixTest::InProcessFake {};

// Frames the host grabs in a row, each checked as the next of the stream.
void GrabInStep(Orvix::Camera& camera, std::uint64_t& lastId, int frames) {
    for (int i = 0; i < frames; ++i) {
        const Orvix::Frame frame = camera.GrabFrame(3s);
        ASSERT_TRUE(frame.IsComplete());
        if (lastId != 0) {
            ASSERT_EQ(frame.FrameId(), lastId + 1) << "a frame was lost";
        }
        lastId = frame.FrameId();
    }
}

struct Write {
    const char* feature;
    const char* value;
};

// Everything that would stop, lock or redirect the host's stream, by any name that reaches it.
constexpr Write kStreamWrites[] = {
    {"TLParamsLocked", "0"},         {"TLParamsLockedRegister", "0"},
    {"WidthRegister", "128"},        {"Width", "128"},
    {"PixelFormat", "Mono16"},       {"GevSCDA", "2130706433"},
    {"GevSCDARegister", "1"},        {"GevSCPHostPort", "1"},
    {"GevSCPHostPortRegister", "1"}, {"AcquisitionMode", "SingleFrame"},
};

TEST_F(HostAcquisition, WritesByNameThatWouldTakeTheStreamAreRefusedFromHostAndPanel) {
    Orvix::Camera& camera = Open("127.0.0.8", "HOST-NAMES", ORVIX_TREE_DESCRIPTION);
    const PanelBinding panel(camera);
    camera.AcquisitionStart();
    const std::uint32_t destination = Register(kStreamDestination);
    const std::uint32_t port = Register(kStreamPort);
    std::uint64_t lastId = 0;
    GrabInStep(camera, lastId, 3);

    StderrCapture stderrText;
    for (const Write& write : kStreamWrites) {
        SCOPED_TRACE(write.feature);
        try {
            camera.SetFeatureText(write.feature, write.value);
            ADD_FAILURE() << "the host's write was made";
        } catch (const std::logic_error& e) {
            EXPECT_TRUE(Has(e.what(), "locked while acquiring") ||
                        Has(e.what(), "cannot change during acquisition"))
                << e.what();
        }
        const std::string refused = panel.Write(write.feature, write.value);
        EXPECT_FALSE(refused.empty()) << "the panel's write was made";
        GrabInStep(camera, lastId, 2);
    }
    // A settings file is refused the same, line by line.
    const std::string path = testing::TempDir() + "orvix-host-names.txt";
    {
        std::ofstream file(path);
        file << "TLParamsLockedRegister = 0\nWidthRegister = 128\nGevSCDARegister = 1\n";
    }
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    EXPECT_EQ(report.refused.size(), 3u);
    EXPECT_TRUE(report.written.empty());
    EXPECT_EQ(stderrText.Take(), "");

    // What the stream does not depend on is written as ever.
    camera.SetFeatureText("TestLabel", "while acquiring");
    EXPECT_EQ(panel.Write("TestLabel", "from the panel"), "");
    GrabInStep(camera, lastId, 3);
    EXPECT_TRUE(camera.IsAcquiring());
    EXPECT_EQ(Register(kTransportLocked), 1u);
    EXPECT_EQ(Register(kStreamDestination), destination);
    EXPECT_EQ(Register(kStreamPort), port);

    // Once the host stops, the nodes are the host's to write again.
    camera.AcquisitionStop();
    camera.SetFeatureText("WidthRegister", "128");
    EXPECT_EQ(camera.GetWidth(), 128);
}

// The panel never runs the device's acquisition commands: while the host acquires they show
// locked with the reason and are refused, and the host's stream goes on without a gap; with the
// host idle they are refused too (the panel's view has its own Start and Stop).
TEST_F(HostAcquisition, ThePanelNeitherStartsNorStopsTheHostsAcquisition) {
    Orvix::Camera& camera = Open("127.0.0.9", "HOST-COMMANDS", ORVIX_TREE_DESCRIPTION);
    const PanelBinding panel(camera);
    constexpr const char* kCommands[] = {"AcquisitionStop", "AcquisitionAbort", "AcquisitionStart"};
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(panel.Lock(command).first);
        EXPECT_TRUE(Has(panel.Write(command, ""), "Start and Stop"));
    }
    camera.AcquisitionStart();
    std::uint64_t lastId = 0;
    GrabInStep(camera, lastId, 3);
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        const auto [locked, reason] = panel.Lock(command);
        EXPECT_TRUE(locked);
        EXPECT_TRUE(Has(reason, "the host acquires")) << reason;
        EXPECT_TRUE(Has(panel.Write(command, ""), "the host acquires"));
        GrabInStep(camera, lastId, 2);
        EXPECT_TRUE(camera.IsAcquiring());
    }
    // The host's own tree leaves the commands to the host.
    EXPECT_FALSE(FindFeature(camera.ListFeatures(), "AcquisitionStop")->locked);
    EXPECT_TRUE(FindFeature(camera.ListFeatures(), "TLParamsLocked")->locked);
    // The host's abort by name is the host's stop, which the core then knows of.
    camera.SetFeatureText("AcquisitionAbort", "");
    EXPECT_FALSE(camera.IsAcquiring());
    EXPECT_EQ(Register(kTransportLocked), 0u);
}

// With the host idle, what holds the stream in place is written with the views' stream paused
// around it, and the view streams on from where the library starts it anew.
TEST_F(HostAcquisition, WhileOnlyAViewStreamsTheTransportIsWrittenAroundIt) {
    Orvix::Camera& camera = Open("127.0.0.10", "HOST-VIEW", ORVIX_TREE_DESCRIPTION);
    const std::unique_ptr<Orvix::LiveView> view = camera.OpenLiveView();
    ASSERT_TRUE(view->Next(3s).IsComplete());
    const std::uint32_t destination = Register(kStreamDestination);
    for (const Write write :
         {Write{"GevSCDA", "1"}, Write{"GevSCDARegister", "1"}, Write{"TLParamsLocked", "0"}}) {
        SCOPED_TRACE(write.feature);
        camera.SetFeatureText(write.feature, write.value);
        const Orvix::Frame frame = view->Next(5s);
        EXPECT_TRUE(frame.IsComplete());
    }
    EXPECT_EQ(Register(kTransportLocked), 1u);
    // The stream started anew goes to the view again.
    EXPECT_EQ(Register(kStreamDestination), destination);
}

}  // namespace
