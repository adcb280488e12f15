// The identifier's comparisons, hash and text form.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "OrvixCamera.h"

namespace {

using Orvix::ZetGuid;

// Checks how a four-word identifier compares, hashes, prints and parses. Printing gives lowercase
// hex in groups of 8-4-4-4-12 digits and parsing takes the same form back, so one table serves
// both directions. Parsing tests start from a filler value that differs from each expected result,
// so a parse that claims success without writing shows up, and so does a refusal that wrote
// something.
constexpr ZetGuid kWords{{0x01234567u, 0x89abcdefu, 0x00112233u, 0x44556677u}};
constexpr ZetGuid kUntouched{{0xdeadbeefu, 0xdeadbeefu, 0xdeadbeefu, 0xdeadbeefu}};

TEST(ZetGuid, ComparesWordByWord) {
    for (int word = 0; word < 4; ++word) {
        ZetGuid other = kWords;
        // Flips one bit in one word at a time, so a comparison that leaves a word out fails at
        // that word's index.
        other.value[word] ^= 1u;
        EXPECT_FALSE(other == kWords) << word;
        EXPECT_TRUE(other != kWords) << word;
    }
    const ZetGuid copy = kWords;
    EXPECT_TRUE(copy == kWords);
    EXPECT_FALSE(copy != kWords);
}

TEST(ZetGuid, HashKeysAnUnorderedSet) {
    // The duplicate kWords collapses only if equal values also hash equally.
    std::unordered_set<ZetGuid> set{kWords, kUntouched, kWords};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(kWords), 1u);
    EXPECT_NE(std::hash<ZetGuid>{}(kWords), std::hash<ZetGuid>{}(kUntouched));
}

TEST(ZetGuid, TextFormBothWays) {
    // Groups and words do not line up: the second word fills groups two and three, and the third
    // spans group four and the start of group five. In the last row 0x0000000b prints as
    // 0000-000b.
    const struct {
        ZetGuid guid;
        const char* text;
    } cases[] = {
        {kWords, "01234567-89ab-cdef-0011-223344556677"},
        {{{0, 0, 0, 0}}, "00000000-0000-0000-0000-000000000000"},
        {{{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu}},
         "ffffffff-ffff-ffff-ffff-ffffffffffff"},
        {{{0xa0000000u, 0x0000000bu, 0xc0000000u, 0x0000000du}},
         "a0000000-0000-000b-c000-00000000000d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Orvix::ToString(c.guid), c.text);
        ZetGuid parsed = kUntouched;
        EXPECT_TRUE(Orvix::FromString(c.text, parsed)) << c.text;
        EXPECT_EQ(parsed, c.guid) << c.text;
    }
}

TEST(ZetGuid, ParsingTakesEitherCase) {
    for (const char* text :
         {"01234567-89AB-CDEF-0011-223344556677", "01234567-89aB-cDeF-0011-223344556677"}) {
        ZetGuid parsed = kUntouched;
        EXPECT_TRUE(Orvix::FromString(text, parsed)) << text;
        EXPECT_EQ(parsed, kWords) << text;
    }
}

TEST(ZetGuid, MalformedTextsAreRefusedAndChangeNothing) {
    const char* const malformed[] = {
        "",
        "01234567",
        "01234567-89ab-cdef-0011-22334455667",    // a digit short
        "01234567-89ab-cdef-0011-2233445566778",  // a digit over
        "{01234567-89ab-cdef-0011-223344556677}",
        " 01234567-89ab-cdef-0011-223344556677",
        "01234567-89ab-cdef-0011-223344556677 ",
        "0123456789abcdef00112233445566778899",  // no dashes
        "01234567-89abc-def0-011-223344556677",  // dashes out of place
        "01234567_89ab_cdef_0011_223344556677",
        "0123456g-89ab-cdef-0011-223344556677",  // not hex
        "+1234567-89ab-cdef-0011-223344556677",
        "01234567-89ab-cdef-0011-22334455667\xc3\xa9",
        "01234567-89ab-cdef-0011-2233 4556677",
        "{01234567-89abcdef-00112233-44556677}",  // the old braced form
    };
    for (const char* text : malformed) {
        ZetGuid parsed = kUntouched;
        EXPECT_FALSE(Orvix::FromString(text, parsed)) << text;
        // A parser that stored words as it read them would leave the first ones here when a later
        // digit fails.
        EXPECT_EQ(parsed, kUntouched) << text;
    }
    // An embedded NUL is a character like any other.
    ZetGuid parsed = kUntouched;
    // The explicit length of 36 keeps the NUL in the view; built from a plain C string, it would
    // end at 35 characters.
    EXPECT_FALSE(
        Orvix::FromString(std::string_view("01234567-89ab-cdef-0011-22334455667\0", 36), parsed));
    EXPECT_EQ(parsed, kUntouched);
}

}  // namespace
