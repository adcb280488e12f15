#include "resolver/ResolveName.h"
#include "platform/ModuleLoader.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using Orvix::Resolver::CandidatePath;
using Orvix::Resolver::SimpleName;

// Both routes match against this list. Resolver_test.cpp expects the built library to record the
// same three names in the same order.
constexpr std::array<std::string_view, 3> kReferences = {"mscorlib", "OrvixCameraControld_v110",
                                                         "OrvixManagedd_v110"};

// The handler's own steps on the UTF-16 text the runtime hands over, before CandidatePath.
std::optional<std::string_view> Matched(std::u16string_view request) {
    // This has to look at the whole request before the cut at the comma. After the cut, a wide
    // character in the attributes would be gone and the request would match.
    if (!Orvix::Resolver::IsSevenBit(request)) {
        return std::nullopt;
    }
    return Orvix::Resolver::MatchingReference(SimpleName(request), kReferences);
}

// Each byte as one code unit, as a 7-bit request arrives.
std::u16string Units(const std::string& text) {
    std::u16string units;
    // The loop goes by the string's length and does not stop at a NUL, so the EmbeddedNul request
    // keeps its tail.
    for (const char c : text) {
        // Going through unsigned char avoids sign extension where char is signed: byte 0xC3
        // becomes 0x00C3, not 0xFFC3.
        units += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return units;
}

// Narrow, as the loader's names are, and in UTF-16, as the runtime hands requests over.
TEST(SimpleName, IsTheTextBeforeTheFirstComma) {
    // Only the first comma counts, so "a,b,c" gives "a", and a leading comma gives an empty name
    // rather than an error.
    const struct {
        const char* request;
        const char* simple;
    } cases[] = {
        {"OrvixManagedd_v110, Version=" ORVIX_ASSEMBLY_VERSION ", Culture=neutral",
         "OrvixManagedd_v110"},
        {"OrvixManagedd_v110, Version=" ORVIX_ASSEMBLY_VERSION, "OrvixManagedd_v110"},
        {"OrvixManagedd_v110", "OrvixManagedd_v110"},
        {"a,b,c", "a"},
        {",Version=1.0", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SimpleName(c.request), c.simple) << c.request;
        // Both temporary strings live until the end of the full expression, so a view into them is
        // still valid when compared.
        EXPECT_TRUE(SimpleName(Units(c.request)) == Units(c.simple)) << c.request;
    }
}

// The library's module at `path`, as the loader would report it; counts how often the handler
// asks for its directory.
struct FakeLoader {
    // Empty stands for a loader that cannot tell where the library is.
    std::optional<std::string> path;
    int calls = 0;

    std::optional<std::string> Resolve(std::string_view request) {
        // The directory is passed as a callback, not as a value, so that the count shows whether
        // the name was refused before anyone asked for it.
        return CandidatePath(request, kReferences, [this] {
            ++calls;
            return path ? Orvix::Platform::AbsoluteDirectoryOf(*path) : std::nullopt;
        });
    }
};

// PrintTo makes googletest show the case's name in its messages instead of a dump of the struct's
// bytes.
struct AnsweredCase {
    const char* name;
    std::string request;
    std::string ownPath;
    std::string candidate;
    friend void PrintTo(const AnsweredCase& c, std::ostream* os) { *os << c.name; }
};

class ResolverAnswers : public testing::TestWithParam<AnsweredCase> {};

TEST_P(ResolverAnswers, LoadsTheRequestedNameFromTheLibraryDirectory) {
    FakeLoader loader{GetParam().ownPath};
    // An empty result compares unequal to any string, so this also fails when the request is
    // refused.
    EXPECT_EQ(loader.Resolve(GetParam().request), GetParam().candidate);
    EXPECT_EQ(loader.calls, 1);
}

TEST_P(ResolverAnswers, TheWideRequestNamesTheSameReference) {
    EXPECT_EQ(Matched(Units(GetParam().request)), SimpleName(GetParam().request));
}

// 5 + 300 + 1 = 306 characters, so the directory alone is already past 256.
const std::string kLongDirectory = "/opt/" + std::string(300, 'd') + "/";

// DirectoryNamedLikeTheLibrary holds the cut to the last separator: the directory is
// "/srv/OrvixGUId_v110.dll/bin/", although the library's file name already occurs earlier in the
// path.
INSTANTIATE_TEST_SUITE_P(
    Requests, ResolverAnswers,
    testing::Values(AnsweredCase{"FullDisplayName",
                                 "OrvixCameraControld_v110, Version=" ORVIX_ASSEMBLY_VERSION
                                 ", Culture=neutral, "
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
    // The path is a usable one, so a null answer can only come from the name.
    FakeLoader loader{"/opt/orvix/OrvixGUId_v110.dll"};
    EXPECT_EQ(loader.Resolve(GetParam().request), std::nullopt);
    EXPECT_EQ(loader.calls, 0);
}

TEST_P(ResolverRefuses, TheWideRequestMatchesNoReference) {
    EXPECT_EQ(Matched(Units(GetParam().request)), std::nullopt);
}

// Several cases hold a valid reference with something added, so a prefix or trimmed comparison
// would wrongly accept them. TrailingSpace leaves a space before the comma, and Huge starts with
// the full name. EmbeddedNul needs the s suffix: it keeps all 20 characters, where a plain literal
// would end at the NUL and match.
INSTANTIATE_TEST_SUITE_P(
    Requests, ResolverRefuses,
    testing::Values(
        RefusedCase{"Unreferenced", "System.Xml, Version=4.0.0.0, Culture=neutral"},
        RefusedCase{"DiffersInCase", "orvixcameracontrold_v110, Version=" ORVIX_ASSEMBLY_VERSION},
        RefusedCase{"UpperCase", "ORVIXMANAGEDD_V110"}, RefusedCase{"Empty", ""},
        RefusedCase{"OnlyAttributes", ", Version=" ORVIX_ASSEMBLY_VERSION},
        RefusedCase{"WithFileSuffix", "OrvixManagedd_v110.dll"},
        RefusedCase{"Separator", "../OrvixManagedd_v110"},
        RefusedCase{"AbsolutePath", "/tmp/OrvixManagedd_v110"}, RefusedCase{"DotDot", ".."},
        RefusedCase{"EmbeddedNul", "OrvixManagedd_v110\0x"s},
        RefusedCase{"TrailingSpace", "OrvixManagedd_v110 , Version=" ORVIX_ASSEMBLY_VERSION},
        RefusedCase{"Huge", "OrvixManagedd_v110" + std::string(100000, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// A unit whose low byte is a reference's character is a different character, and anything
// beyond 7 bits refuses the whole request, attributes included.
TEST(WideRequests, UnitsBeyondSevenBitsMatchNothing) {
    // The plain name has to match first, or the refusals below would prove nothing. U+014F and
    // U+0130 have the low bytes 0x4F 'O' and 0x30 '0', so cutting units down to bytes would turn
    // both requests into the reference.
    EXPECT_EQ(Matched(u"OrvixManagedd_v110"), "OrvixManagedd_v110");
    EXPECT_EQ(Matched(u"\u014FrvixManagedd_v110"), std::nullopt);
    EXPECT_EQ(Matched(u"OrvixManagedd_v11\u0130"), std::nullopt);
    EXPECT_EQ(Matched(u"OrvixManagedd_v110, Culture=\u00E9"), std::nullopt);
    EXPECT_EQ(Matched(u"OrvixManagedd_v110\u00E9"), std::nullopt);
    // The two sides of the limit: 0x7F is the last unit accepted, 0x80 the first refused.
    EXPECT_FALSE(Orvix::Resolver::IsSevenBit(u"\u0080"));
    EXPECT_TRUE(Orvix::Resolver::IsSevenBit(u"\u007F, "));
}

// No path, an empty one, a bare file name and a relative path all lack an absolute directory. A
// candidate built from them would depend on the working directory.
TEST(ResolverWithoutOwnPath, AnswersNullRatherThanABareFileName) {
    for (const std::optional<std::string>& own :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"OrvixGUId_v110.dll"},
          std::optional<std::string>{"./lib/OrvixGUId_v110.dll"}}) {
        FakeLoader loader{own};
        EXPECT_EQ(loader.Resolve("OrvixManagedd_v110"), std::nullopt) << own.value_or("<none>");
        // One call shows that the name was accepted and that the directory was the reason for the
        // null.
        EXPECT_EQ(loader.calls, 1);
    }
}

}  // namespace
