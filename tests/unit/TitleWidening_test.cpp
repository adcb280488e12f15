#include "dialogs/TitleWidening.h"

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>
#include <string>

namespace {

struct WideningCase {
    const char* name;
    std::string narrow;
    std::u16string wide;
    friend void PrintTo(const WideningCase& c, std::ostream* os) { *os << c.name; }
};

class TitleWidening : public testing::TestWithParam<WideningCase> {};

TEST_P(TitleWidening, EachByteBecomesTheCodeUnitOfTheSameValue) {
    EXPECT_EQ(Orvix::WidenTitle(GetParam().narrow.c_str()), GetParam().wide);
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
    const std::u16string wide = Orvix::WidenTitle(narrow.c_str());
    ASSERT_EQ(wide.size(), 255u);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(wide[i], static_cast<char16_t>(i + 1)) << "at " << i;
    }
}

TEST(TitleWideningEdges, StopsAtTheFirstNul) {
    const char text[] = "ab\0cd";
    EXPECT_EQ(Orvix::WidenTitle(text), u"ab");
}

TEST(TitleWideningEdges, NullTitleIsRejected) {
    EXPECT_THROW(Orvix::WidenTitle(nullptr), std::invalid_argument);
}

}  // namespace
