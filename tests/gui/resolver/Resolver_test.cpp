// The resolver on the real road: the test executable and the working directory are outside the
// library's directory, so the runtime's own search misses the component modules and the handler
// loads them from beside the library.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <ostream>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

using OrvixTest::LibraryDirectory;

const std::string kControlModule = "OrvixCameraControld_v110, Version=" ORVIX_ASSEMBLY_VERSION
                                   ", Culture=neutral, PublicKeyToken=null";

// Any failure of stat counts as absence, not only a missing file.
bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The trailing slash lets callers append a file name directly. If getcwd fails the result is
// empty, and the bare names then checked still refer to the working directory.
std::string WorkingDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer) + "/";
}

// The premise of the other tests here: were the modules in either place, the runtime could find
// them without the handler, and a correct location would prove nothing about it.
TEST(ResolverRoad, ModulesAreNotBesideTheExecutableOrInTheWorkingDirectory) {
    for (const std::string& dir : {std::string(ORVIX_TEST_EXE_DIR "/"), WorkingDirectory()}) {
        ASSERT_NE(dir, LibraryDirectory());
        EXPECT_FALSE(Exists(dir + "OrvixCameraControld_v110.dll")) << dir;
        EXPECT_FALSE(Exists(dir + "OrvixManagedd_v110.dll")) << dir;
    }
}

TEST(ResolverRoad, ComponentModulesWereLoadedFromTheLibraryDirectory) {
    // Declared before the dialog, so it is destroyed after the dialog that was given its address.
    Orvix::Camera camera;
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    EXPECT_EQ(OrvixProbe::LoadedModulePath("OrvixCameraControld_v110"),
              LibraryDirectory() + "OrvixCameraControld_v110.dll");
    EXPECT_EQ(OrvixProbe::LoadedModulePath("OrvixManagedd_v110"),
              LibraryDirectory() + "OrvixManagedd_v110.dll");
}

TEST(ManagedHalf, RecordsReferencesToBothComponentModules) {
    const auto references = OrvixProbe::ReferencesOf("OrvixGUId_v110");
    ASSERT_EQ(references.size(), 3u);
    // Entries read "name version". For mscorlib only the name is compared, through a prefix search
    // at position 0, while the other two must match with their version.
    EXPECT_EQ(references[0].rfind("mscorlib ", 0), 0u);
    EXPECT_EQ(references[1], "OrvixCameraControld_v110 " ORVIX_ASSEMBLY_VERSION);
    EXPECT_EQ(references[2], "OrvixManagedd_v110 " ORVIX_ASSEMBLY_VERSION);
}

struct RequestCase {
    const char* name;
    std::string request;
    std::string answer;  // location of the module answered, empty for null
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class ResolverRequests : public testing::TestWithParam<RequestCase> {};

// Every subscription answers alike: the handler keeps no state.
TEST_P(ResolverRequests, EverySubscriptionGivesTheSameAnswer) {
    // The dialogs are not used again; they are constructed so that there are subscriptions to ask.
    // The lower bound of two keeps the loop below from passing over an empty list.
    Orvix::CameraControlDlg first;
    Orvix::CameraSelectionDlg second;
    const auto answers = OrvixProbe::AskEachResolver(GetParam().request);
    ASSERT_GE(answers.size(), 2u);
    for (const auto& answer : answers) {
        EXPECT_EQ(answer, GetParam().answer);
    }
}

// NonAscii appends the two UTF-8 bytes of one accented letter to a valid name, and PathInName puts
// a relative path before one. Both must come back as null, written here as an empty string, and
// not as the module.
INSTANTIATE_TEST_SUITE_P(
    Requests, ResolverRequests,
    testing::Values(RequestCase{"FullDisplayName", kControlModule,
                                LibraryDirectory() + "OrvixCameraControld_v110.dll"},
                    RequestCase{"BareSimpleName", "OrvixManagedd_v110",
                                LibraryDirectory() + "OrvixManagedd_v110.dll"},
                    RequestCase{"DiffersInCase",
                                "orvixcameracontrold_v110, Version=" ORVIX_ASSEMBLY_VERSION, ""},
                    RequestCase{"Unreferenced", "System.Xml.Linq, Version=4.0.0.0", ""},
                    RequestCase{"PathInName", "../lib/OrvixManagedd_v110", ""},
                    RequestCase{"NonAscii", "OrvixManagedd_v110\xC3\xA9", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
