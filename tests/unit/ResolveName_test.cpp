/*
 * Checks how a requested assembly name is turned into a file path beside the library. SimpleName
 * cuts the request at its first comma, and CandidatePath compares the result with the referenced
 * names before it asks a callback for the library's own path. The directory of that path, the
 * simple name and ".dll" make the answer. FakeLoader provides the callback and counts its calls,
 * so the tests can tell a request refused by name (no call) from one that failed for want of a
 * usable directory (one call).
 */
#include "resolver/ResolveName.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using AssemblyResolver::CandidatePath;
using AssemblyResolver::SimpleName;

constexpr std::array<std::string_view, 3> kReferences = {"mscorlib", "OrvixCameraControld_v110",
                                                         "OrvixManagedd_v110"};

// With no comma the whole text is the name, and with a leading comma the name is empty.
TEST(SimpleName, IsTheTextBeforeTheFirstComma) {
    EXPECT_EQ(SimpleName("OrvixManagedd_v110, Version=2.10.3.169, Culture=neutral"),
              "OrvixManagedd_v110");
    EXPECT_EQ(SimpleName("OrvixManagedd_v110"), "OrvixManagedd_v110");
    EXPECT_EQ(SimpleName("a,b,c"), "a");
    EXPECT_EQ(SimpleName(",Version=1.0"), "");
    EXPECT_EQ(SimpleName(""), "");
}

// Counts how often the handler asks for the library's own module path.
struct FakeLoader {
    // Empty when the loader cannot tell where the library is.
    std::optional<std::string> path;
    int calls = 0;

    // The count goes up inside the callback, so it stays 0 when CandidatePath rejects the name
    // first.
    std::optional<std::string> Resolve(std::string_view request) {
        return CandidatePath(request, kReferences, [this] {
            ++calls;
            return path;
        });
    }
};

struct AnsweredCase {
    const char* name;
    std::string request;
    std::string ownPath;
    std::string candidate;
    // GoogleTest finds this by argument-dependent lookup and prints the short case name instead of
    // the object's contents.
    friend void PrintTo(const AnsweredCase& c, std::ostream* os) { *os << c.name; }
};

class ResolverAnswers : public testing::TestWithParam<AnsweredCase> {};

TEST_P(ResolverAnswers, LoadsTheRequestedNameFromTheLibraryDirectory) {
    FakeLoader loader{GetParam().ownPath};
    EXPECT_EQ(loader.Resolve(GetParam().request), GetParam().candidate);
    EXPECT_EQ(loader.calls, 1);
}

// 5 + 300 + 1 = 306 characters, so the directory alone is already longer than 256.
const std::string kLongDirectory = "/opt/" + std::string(300, 'd') + "/";

// Only the last path component is replaced: in DirectoryNamedLikeTheLibrary the earlier
// "OrvixGUId_v110.dll" must survive as a directory. The closing lambda makes the case name part of
// the test name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Requests, ResolverAnswers,
    testing::Values(AnsweredCase{"FullDisplayName",
                                 "OrvixCameraControld_v110, Version=2.10.3.169, Culture=neutral, "
                                 "PublicKeyToken=null",
                                 "/opt/orvix/lib/OrvixGUId_v110.dll",
                                 "/opt/orvix/lib/OrvixCameraControld_v110.dll"},
                    AnsweredCase{"BareSimpleName", "OrvixManagedd_v110",
                                 "/opt/orvix/OrvixGUId_v110.dll",
                                 "/opt/orvix/OrvixManagedd_v110.dll"},
                    // Versions and other attributes of the request are not compared.
                    AnsweredCase{"OtherVersion", "OrvixManagedd_v110, Version=9.9.9.9",
                                 "/l/OrvixGUId_v110.dll", "/l/OrvixManagedd_v110.dll"},
                    AnsweredCase{"DirectoryNamedLikeTheLibrary", "OrvixManagedd_v110",
                                 "/srv/OrvixGUId_v110.dll/bin/OrvixGUId_v110.dll",
                                 "/srv/OrvixGUId_v110.dll/bin/OrvixManagedd_v110.dll"},
                    AnsweredCase{"PathLongerThan256", "OrvixManagedd_v110",
                                 kLongDirectory + "OrvixGUId_v110.dll",
                                 kLongDirectory + "OrvixManagedd_v110.dll"},
                    // A module file under another name still gives its directory.
                    AnsweredCase{"RenamedLibraryFile", "OrvixManagedd_v110", "/l/libOrvix.so.2",
                                 "/l/OrvixManagedd_v110.dll"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string request;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class ResolverRefuses : public testing::TestWithParam<RefusedCase> {};

// Anything but exactly a referenced simple name is answered null before the loader is asked, so
// it can never reach the file system.
TEST_P(ResolverRefuses, WithoutAskingTheLoader) {
    // A usable absolute path, so a null answer can only come from the requested name.
    FakeLoader loader{"/opt/orvix/OrvixGUId_v110.dll"};
    EXPECT_EQ(loader.Resolve(GetParam().request), std::nullopt);
    EXPECT_EQ(loader.calls, 0);
}

// Most cases are near misses of a referenced name. TrailingSpace shows that the text before the
// comma is not trimmed. EmbeddedNul needs the s suffix: built from a plain character pointer, the
// string would end at the NUL and become the accepted "OrvixManagedd_v110".
INSTANTIATE_TEST_SUITE_P(
    Requests, ResolverRefuses,
    testing::Values(RefusedCase{"Unreferenced", "System.Xml, Version=4.0.0.0, Culture=neutral"},
                    RefusedCase{"DiffersInCase", "orvixcameracontrold_v110, Version=2.10.3.169"},
                    RefusedCase{"UpperCase", "ORVIXMANAGEDD_V110"}, RefusedCase{"Empty", ""},
                    RefusedCase{"OnlyAttributes", ", Version=2.10.3.169"},
                    RefusedCase{"WithFileSuffix", "OrvixManagedd_v110.dll"},
                    RefusedCase{"Separator", "../OrvixManagedd_v110"},
                    RefusedCase{"AbsolutePath", "/tmp/OrvixManagedd_v110"},
                    RefusedCase{"DotDot", ".."},
                    RefusedCase{"EmbeddedNul", "OrvixManagedd_v110\0x"s},
                    RefusedCase{"TrailingSpace", "OrvixManagedd_v110 , Version=2.10.3.169"},
                    RefusedCase{"Huge", "OrvixManagedd_v110" + std::string(100000, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// The name is a referenced one, so the path is asked for once, but none of these values gives an
// absolute directory: no path, an empty one, a bare file name and a relative path. Even "./lib/"
// is refused, although it names a directory.
TEST(ResolverWithoutOwnPath, AnswersNullRatherThanABareFileName) {
    for (const std::optional<std::string>& own :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"OrvixGUId_v110.dll"},
          std::optional<std::string>{"./lib/OrvixGUId_v110.dll"}}) {
        FakeLoader loader{own};
        EXPECT_EQ(loader.Resolve("OrvixManagedd_v110"), std::nullopt) << own.value_or("<none>");
        EXPECT_EQ(loader.calls, 1);
    }
}

}  // namespace
