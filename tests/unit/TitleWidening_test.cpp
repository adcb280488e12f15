/*
 * Checks that Orvix::WideTitle widens a NUL-terminated byte string to UTF-16 by number alone, with
 * no character decoding. A table covers typical titles, and the edge tests cover the byte values 1
 * to 255, the terminator, a null pointer and lengths on both sides of the inline buffer.
 */
#include "dialogs/TitleWidening.h"

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>
#include <string>

namespace {

// Copies the view into a string while the temporary WideTitle still exists.
std::u16string Widened(const char* title) { return std::u16string(Orvix::WideTitle(title).View()); }

struct WideningCase {
    const char* name;
    std::string narrow;
    std::u16string wide;
    friend void PrintTo(const WideningCase& c, std::ostream* os) { *os << c.name; }
};

class TitleWidening : public testing::TestWithParam<WideningCase> {};

// Bytes from 0x80 up are the delicate ones: 0xE9 must give 0x00E9, where a sign-extended char
// would give 0xFFE9.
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
    // Starts at 1 because a 0 would end the title. Byte b therefore lands at index b - 1.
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
    EXPECT_THROW(Orvix::WideTitle(nullptr), std::invalid_argument);
}

// Short titles are widened in place, longer ones on the heap: both ways give the same text.
TEST(TitleWideningEdges, LengthsAroundTheInlineBufferKeepEveryByte) {
    constexpr std::size_t kInline = Orvix::WideTitle::kInline;
    // The lengths follow kInline, so they stay on its boundary if the buffer size changes.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, kInline - 1, kInline,
                                     kInline + 1, 2 * kInline, std::size_t{1} << 20}) {
        std::string narrow(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            // Cycles through 1 to 255 and never yields a NUL: index 254 gives 255, index 255 gives
            // 1 again.
            narrow[i] = static_cast<char>(1 + i % 255);
        }
        const Orvix::WideTitle wide(narrow.c_str());
        ASSERT_EQ(wide.View().size(), length);
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(wide.View()[i], static_cast<char16_t>(1 + i % 255))
                << "length " << length << ", at " << i;
        }
    }
}

}  // namespace
