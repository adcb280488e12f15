// The library installed in directories of all kinds, each run in a child host process whose
// working directory is elsewhere: the handler must find the component modules beside the library
// and nowhere else, and a missing or broken module must reach the host as the library's
// exception type.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>

#include "ShellRun.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBuiltLibraryDir = ORVIX_LIBRARY_DIR;
constexpr const char* kLibrary = "OrvixGUId_v110.dll";
constexpr const char* kControl = "OrvixCameraControld_v110.dll";
constexpr const char* kManaged = "OrvixManagedd_v110.dll";
constexpr const char* kCameraEntry = "OrvixCameraEntryd_v110.dll";
// The host links the camera library too; it goes wherever the library goes.
constexpr const char* kCameraLibrary = "OrvixCamerad_v110.dll";

using HostRun = OrvixTest::ShellRun;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class Relocation : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvix-relocation-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_cwd = m_root / "cwd";
        fs::create_directories(m_cwd);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Places the library, the camera library and its native entry, and the named modules in
    // `dir`.
    static void Install(const fs::path& dir, std::initializer_list<const char*> modules) {
        fs::create_directories(dir);
        for (const char* file : {kLibrary, kCameraLibrary, kCameraEntry}) {
            fs::copy_file(kBuiltLibraryDir / file, dir / file);
        }
        for (const char* file : modules) {
            fs::copy_file(kBuiltLibraryDir / file, dir / file);
        }
    }

    // `environment` is prepended to the child's command line, e.g. "NAME=value ".
    HostRun Host(const fs::path& libraryDir, const std::string& args = "",
                 const std::string& environment = "") const {
        const std::string command = "cd " + Quoted(m_cwd) + " && " + environment +
                                    "LD_LIBRARY_PATH=" + Quoted(libraryDir) + " " +
                                    Quoted(ORVIX_STAGE_HOST) + " " + args + " 2>&1";
        return OrvixTest::RunShell(command);
    }

    fs::path m_root;
    fs::path m_cwd;
};

std::string Loaded(const fs::path& dir) { return "ok " + (dir / kControl).string() + "\n"; }

fs::path PlainDirectory(const fs::path& root) { return root / "lib"; }

fs::path NamedLikeTheLibrary(const fs::path& root) {
    return root / kLibrary / (std::string("x") + kLibrary + "y");
}

fs::path LongerThan300Characters(const fs::path& root) {
    fs::path dir = root;
    while (dir.string().size() < 300) {
        dir /= std::string(60, 'd');
    }
    return dir;
}

fs::path WithSpacesAndNonAscii(const fs::path& root) {
    return root / "Program Files" / "Orvix \xC3\xA9quipe";
}

// A directory of some kind under the test's own, and how long the library's path in it must be.
struct DirectoryCase {
    const char* name;
    fs::path (*under)(const fs::path& root);
    std::size_t libraryPathLongerThan;
    friend void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }
};

const DirectoryCase kDirectories[] = {
    {"PlainDirectory", PlainDirectory, 0},
    {"DirectoryNamedLikeTheLibrary", NamedLikeTheLibrary, 0},
    {"PathLongerThan256Characters", LongerThan300Characters, 256},
    {"DirectoryWithSpacesAndNonAsciiName", WithSpacesAndNonAscii, 0},
};

class RelocationDirectories : public Relocation,
                              public testing::WithParamInterface<DirectoryCase> {};

TEST_P(RelocationDirectories, FindTheModulesBesideTheLibrary) {
    const fs::path dir = GetParam().under(m_root);
    Install(dir, {kControl, kManaged});
    ASSERT_GT((dir / kLibrary).string().size(), GetParam().libraryPathLongerThan);
    const HostRun run = Host(dir);
    EXPECT_EQ(run.output, Loaded(dir));
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Directories, RelocationDirectories, testing::ValuesIn(kDirectories),
                         [](const auto& info) { return std::string(info.param.name); });

// A host that reaches the library through a symbolic link elsewhere gets the modules beside the
// real file, not beside the link.
TEST_F(Relocation, ThroughASymbolicLinkInAnotherDirectory) {
    const fs::path real = m_root / "real";
    Install(real, {kControl, kManaged});
    const fs::path links = m_root / "links";
    fs::create_directories(links);
    for (const char* file : {kLibrary, kCameraLibrary}) {
        fs::create_symlink(real / file, links / file);
    }
    EXPECT_EQ(Host(links).output, Loaded(real));
}

struct FailureCase {
    const char* name;
    bool control;  // install the dialog component module
    bool managed;  // install the managed camera module
    bool corruptControl;
    std::string expected;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class RelocationFailures : public Relocation, public testing::WithParamInterface<FailureCase> {};

void WriteRandomBytes(const fs::path& file) {
    std::mt19937 random(1234);
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 4096; ++i) {
        out.put(static_cast<char>(random()));
    }
}

TEST_P(RelocationFailures, ReachTheHostAsTheLibrarysExceptionAndRecover) {
    const auto& c = GetParam();
    const fs::path dir = m_root / "lib";
    Install(dir, {});
    if (c.control) {
        fs::copy_file(kBuiltLibraryDir / kControl, dir / kControl);
    }
    if (c.managed) {
        fs::copy_file(kBuiltLibraryDir / kManaged, dir / kManaged);
    }
    if (c.corruptControl) {
        WriteRandomBytes(dir / kControl);
    }
    // The second attempt, in the same process, comes after the cause is gone.
    const char* mended = c.managed ? kControl : kManaged;
    const HostRun run = Host(dir, Quoted(kBuiltLibraryDir / mended) + " " + Quoted(dir / mended));
    const auto firstLine = run.output.substr(0, run.output.find('\n') + 1);
    std::string expected = c.expected;
    expected.replace(expected.find("<dir>"), 5, dir.string());
    EXPECT_EQ(firstLine.substr(0, expected.size()), expected) << run.output;
    EXPECT_EQ(run.output.substr(firstLine.size()), Loaded(dir));
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, RelocationFailures,
    testing::Values(FailureCase{"MissingDialogComponent", false, true, false,
                                "error construct: System.IO.FileNotFoundException: OrvixGUI could "
                                "not load the component module OrvixCameraControld_v110.dll from "
                                "<dir>/: there is no such file"},
                    // Needed from the first construction on: the component refers to it.
                    FailureCase{"MissingCameraModule", true, false, false,
                                "error construct: System.IO.FileNotFoundException: OrvixGUI could "
                                "not load the component module OrvixManagedd_v110.dll from "
                                "<dir>/: there is no such file"},
                    FailureCase{"DialogComponentNotAnAssembly", true, true, true,
                                "error construct: System.BadImageFormatException: OrvixGUI could "
                                "not load the component module OrvixCameraControld_v110.dll from "
                                "<dir>/: the file is not a loadable module"}),
    [](const auto& info) { return std::string(info.param.name); });

// A module planted in the working directory is never loaded in place of a missing one.
TEST_F(Relocation, NeverLoadsFromTheWorkingDirectory) {
    const fs::path dir = m_root / "lib";
    Install(dir, {kManaged});
    fs::copy_file(kBuiltLibraryDir / kControl, m_cwd / kControl);
    const HostRun run = Host(dir);
    EXPECT_EQ(run.output.rfind("error construct: System.IO.FileNotFoundException: ", 0), 0u)
        << run.output;
    EXPECT_NE(run.status, 0);
}

// The managed camera module finds the camera library's native entry beside itself, wherever the
// install is and whatever the working directory.
TEST_F(Relocation, CameraEntryIsFoundBesideTheModules) {
    const fs::path dir = WithSpacesAndNonAscii(m_root);
    Install(dir, {kControl, kManaged});
    const HostRun run = Host(dir, "--camera");
    EXPECT_EQ(run.output, "camera Orvix GC1290\n");
    EXPECT_EQ(run.status, 0);
}

// Without it a camera cannot be connected, and the host hears which file was looked for where;
// one planted in the working directory is not taken instead.
TEST_F(Relocation, MissingCameraEntryFailsTheConnectNamingTheFile) {
    const fs::path dir = m_root / "lib";
    Install(dir, {kControl, kManaged});
    fs::remove(dir / kCameraEntry);
    fs::copy_file(kBuiltLibraryDir / kCameraEntry, m_cwd / kCameraEntry);
    // The runtime keeps the error text of the library it failed to open; in the sanitizer build
    // the leak check at exit would end the child over it.
    const HostRun run = Host(dir, "", "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ");
    const std::string expected =
        "error connect: System.DllNotFoundException: OrvixGUI: the camera library's native entry "
        "OrvixCameraEntryd_v110.dll was not found in " +
        dir.string() + "/\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_NE(run.status, 0);
}

}  // namespace
