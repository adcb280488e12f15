// The library staged beside component modules that have only the members of the components'
// contract: every dialog member the contract covers works, and a member beyond it fails only
// when called, naming the member, leaving the dialog usable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "ShellRun.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLibrary = "OrvixGUId_v110.dll";
constexpr const char* kCameraLibrary = "OrvixCamerad_v110.dll";
constexpr const char* kControl = "OrvixCameraControld_v110.dll";
constexpr const char* kManaged = "OrvixManagedd_v110.dll";

// The single quotes keep a path with spaces as one shell word, so the path itself must contain no
// single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Builds the text a host run must print for a member that is not found.
// Missing("CameraControlDialog.SetPlacement", 4) names
// 'OrvixManaged.Gui.CameraControlDialog.SetPlacement' and 4 parameter(s); the comparison is exact,
// so wording and the closing newline both count.
std::string Missing(const char* member, int parameters) {
    return "threw System.MissingMethodException: Method 'OrvixManaged.Gui." + std::string(member) +
           "' with " + std::to_string(parameters) + " parameter(s) not found.\n";
}

const std::string kStillWorks = "Show\nvisible true\nHide\nvisible false\n";

// The question mark in the first line is a placeholder that ControlRun replaces. 4660 is 0x1234
// and 22136 is 0x5678, the parent handles in decimal.
const std::string kControlRun =
    "Connect ? \nSetTitle Camera 1\nShow\nvisible true\nHide\n"
    "visible false\nShow 4660\nvisible true\nHide\nShowModal\n"
    "ShowModal 22136\nDisconnect\ndone\n";

std::string ControlRun(const std::string& wrapper) {
    std::string run = kControlRun;
    // The 11 is the length of the searched text with its newline. That text must stay in
    // kControlRun, because replace throws std::out_of_range when find returns npos.
    run.replace(run.find("Connect ? \n"), 11,
                "SetCamera " + wrapper + " bound\nConnect " + wrapper + "\n");
    return run;
}

// The second count is still 2 although a single identifier follows it: the count tells the whole
// selection, not how many entries were handed out.
const std::string kSelectionRun =
    "ShowModal\nconfirmed true\ncount 2\n"
    "guid 01234567 89abcdef 00112233 44556677\n"
    "guid 00000001 00000002 00000003 fffffffe\n"
    "count 2\nguid 01234567 89abcdef 00112233 44556677\n";

struct Case {
    const char* name;  // the host's argument
    std::string output;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each case gets its own temporary tree: lib holds the two libraries from the normal build
// directory next to the two contract-only modules, and cwd is an empty directory to run in.
class ContractOnly : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // pattern holds the real directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "orvix-contract-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_lib = m_root / "lib";
        m_cwd = m_root / "cwd";
        fs::create_directories(m_lib);
        fs::create_directories(m_cwd);
        for (const char* file : {kLibrary, kCameraLibrary}) {
            fs::copy_file(fs::path(ORVIX_LIBRARY_DIR) / file, m_lib / file);
        }
        for (const char* file : {kControl, kManaged}) {
            fs::copy_file(fs::path(ORVIX_CONTRACT_MODULE_DIR) / file, m_lib / file);
        }
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
    fs::path m_lib;
    fs::path m_cwd;
};

TEST_P(ContractOnly, HostRun) {
    // The host starts in the empty cwd and finds the staged libraries through LD_LIBRARY_PATH.
    // Standard error is merged into the output, so a stray diagnostic also breaks the exact
    // comparison.
    const std::string command = "cd " + Quoted(m_cwd) + " && LD_LIBRARY_PATH=" + Quoted(m_lib) +
                                " " + Quoted(ORVIX_CONTRACT_HOST) + " " + GetParam().name + " 2>&1";
    const OrvixTest::ShellRun run = OrvixTest::RunShell(command);
    EXPECT_EQ(run.output, GetParam().output);
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Members, ContractOnly,
    testing::Values(
        Case{"control-camera", ControlRun("ManagedCamera")},
        Case{"control-gige", ControlRun("ManagedGigECamera")},
        Case{"selection", "SetTitle Pick\n" + kSelectionRun + "done\n"},
        Case{"placement", Missing("CameraControlDialog.SetPlacement", 4) + kStillWorks + "done\n"},
        // Refused twice: the failed registration left the dialog with no callbacks, so the
        // next one tells the component again.
        Case{"on-closed", Missing("CameraControlDialog.SetNotifier", 2) +
                              Missing("CameraControlDialog.SetNotifier", 2) + kStillWorks +
                              "done\n"},
        Case{"on-setting-changed",
             Missing("CameraControlDialog.SetNotifier", 2) + kStillWorks + "done\n"},
        Case{"cameras", Missing("CameraSelectionDialog.SetCameras", 1) + kSelectionRun + "done\n"}),
    [](const testing::TestParamInfo<Case>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so
        // "control-camera" becomes "control_camera".
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '-') {
                c = '_';
            }
        }
        return name;
    });

}  // namespace
