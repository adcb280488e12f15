#include "dialogs/TitleWidening.h"

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>
#include <string>

namespace {

std::u16string Widened(const char* title) {
    return std::u16string(Orvix::Dialogs::WideTitle(title).View());
}

struct WideningCase {
    const char* name;
    std::string narrow;
    std::u16string wide;
    friend void PrintTo(const WideningCase& c, std::ostream* os) { *os << c.name; }
};

class TitleWidening : public testing::TestWithParam<WideningCase> {};

TEST_P(TitleWidening, EachByteBecomesTheCodeUnitOfTheSameValue) {
    EXPECT_EQ(Widened(GetParam().narrow.c_str()), GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleWidening,
    testing::Values(WideningCase{"Empty", "", u""},
                    WideningCase{"SevenBit", "Camera 1: Gain/Exposure ~",
                                 u"Camera 1: Gain/Exposure ~"},
                    WideningCase{"HighBytes", "\x80\xB5\xE9\xFF", u"\u0080\u00B5\u00E9\u00FF"},
                    // UTF-8 input is not decoded: each of its bytes stands alone.
                    WideningCase{"Utf8BytesStayBytes", "\xC3\xA9", u"\u00C3\u00A9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TitleWideningEdges, EveryByteValueKeepsItsValueAndPosition) {
    std::string narrow;
    for (int b = 1; b <= 255; ++b) {
        narrow += static_cast<char>(b);
    }
    const std::u16string wide = Widened(narrow.c_str());
    ASSERT_EQ(wide.size(), 255u);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(wide[i], static_cast<char16_t>(i + 1)) << "at " << i;
    }
}

TEST(TitleWideningEdges, StopsAtTheFirstNul) {
    const char text[] = "ab\0cd";
    EXPECT_EQ(Widened(text), u"ab");
}

TEST(TitleWideningEdges, NullTitleIsRejected) {
    EXPECT_THROW(Orvix::Dialogs::WideTitle(nullptr), std::invalid_argument);
}

// Short titles are widened in place, longer ones on the heap: both ways give the same text.
TEST(TitleWideningEdges, LengthsAroundTheInlineBufferKeepEveryByte) {
    constexpr std::size_t kInline = Orvix::Dialogs::WideTitle::kInline;
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, kInline - 1, kInline,
                                     kInline + 1, 2 * kInline, std::size_t{1} << 20}) {
        std::string narrow(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            narrow[i] = static_cast<char>(1 + i % 255);
        }
        const Orvix::Dialogs::WideTitle wide(narrow.c_str());
        ASSERT_EQ(wide.View().size(), length);
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(wide.View()[i], static_cast<char16_t>(1 + i % 255))
                << "length " << length << ", at " << i;
        }
    }
}

}  // namespace

namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string wide;
    friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8Titles : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Titles, ShowTheTextAsWrittenAndReplaceWhatIsIllFormed) {
    EXPECT_EQ(Orvix::Dialogs::Utf8Title(GetParam().utf8), GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, Utf8Titles,
    testing::Values(
        Utf8Case{"Empty", "", u""},
        Utf8Case{"Umlauts",
                 "Kamera 1 - Gr\xC3\xB6\xC3\x9F"
                 "e in \xC2\xB5s",
                 u"Kamera 1 - Gr\u00F6\u00DFe in \u00B5s"},
        Utf8Case{"ThreeBytes", "\xE2\x82\xAC 5", u"\u20AC 5"},
        Utf8Case{"FourBytesAsASurrogatePair", "\xF0\x9F\x93\xB7", u"\U0001F4F7"},
        Utf8Case{"EmbeddedNulStays", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        Utf8Case{"StrayContinuation",
                 "a\x80"
                 "b",
                 u"a\uFFFDb"},
        Utf8Case{"LatinOneByte", "caf\xE9!", u"caf\uFFFD!"},
        Utf8Case{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        Utf8Case{"OverlongThree", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"TruncatedAtTheEnd", "ok\xE2\x82", u"ok\uFFFD"},
        Utf8Case{"TruncatedBeforeText",
                 "\xF0\x9F"
                 "x",
                 u"\uFFFDx"},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"PastTheLastCodePoint", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"NotALeadByte", "\xFF\xFE", u"\uFFFD\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
