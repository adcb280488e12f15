// The entry tells the layout of its C structs as this build compiled them: what the managed
// camera module checks its copies against before any struct crosses.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "entry/OrvixCameraEntry.h"

namespace {

// Asks the entry for the layout of its C structs and compares the answers with what this compiler
// gives for the same header. Tell asks about one struct or field, Fields walks a struct until an
// index is refused, and the macro turns a member into its expected name, offset and size. Field -1
// stands for the whole struct, 0 and up for its members. Two structs are checked member by member,
// and each struct for field count, order and bounds.
struct Told {
    std::string name;
    // No field has a negative offset or size, so a call that succeeds without writing them fails
    // the comparisons.
    std::int32_t offset = -1;
    std::int32_t size = -1;
};

bool Tell(std::int32_t which, std::int32_t field, Told& told) {
    char name[64] = {};
    const bool known =
        OrvixCamera_Layout(which, field, &told.offset, &told.size, name, sizeof name) == 0;
    told.name = name;
    return known;
}

std::vector<Told> Fields(std::int32_t which) {
    std::vector<Told> fields;
    Told field;
    // The number of fields so far is the next index to ask for. Only a refused index ends the
    // loop.
    while (Tell(which, static_cast<std::int32_t>(fields.size()), field)) {
        fields.push_back(field);
    }
    return fields;
}

void ExpectField(const Told& told, const char* name, std::size_t offset, std::size_t size) {
    EXPECT_EQ(told.name, name);
    EXPECT_EQ(told.offset, static_cast<std::int32_t>(offset)) << name;
    EXPECT_EQ(told.size, static_cast<std::int32_t>(size)) << name;
}

// It has to be a macro: offsetof needs the member itself, and #member makes the expected name from
// the same token, so renaming a member on one side only is caught.
#define ORVIX_EXPECT_FIELD(told, type, member) \
    ExpectField(told, #member, offsetof(type, member), sizeof(type::member))

TEST(EntryLayout, TellsTheFrameInfoAsCompiled) {
    Told whole;
    ASSERT_TRUE(Tell(OrvixLayoutFrameInfo, -1, whole));
    EXPECT_EQ(whole.name, "OrvixFrameInfo");
    EXPECT_EQ(whole.offset, 0);
    EXPECT_EQ(whole.size, static_cast<std::int32_t>(sizeof(OrvixFrameInfo)));
    const std::vector<Told> fields = Fields(OrvixLayoutFrameInfo);
    ASSERT_EQ(fields.size(), 8u);
    ORVIX_EXPECT_FIELD(fields[0], OrvixFrameInfo, size);
    ORVIX_EXPECT_FIELD(fields[1], OrvixFrameInfo, width);
    ORVIX_EXPECT_FIELD(fields[2], OrvixFrameInfo, height);
    ORVIX_EXPECT_FIELD(fields[3], OrvixFrameInfo, frameId);
    ORVIX_EXPECT_FIELD(fields[4], OrvixFrameInfo, timestamp);
    ORVIX_EXPECT_FIELD(fields[5], OrvixFrameInfo, skipped);
    ORVIX_EXPECT_FIELD(fields[6], OrvixFrameInfo, complete);
    ORVIX_EXPECT_FIELD(fields[7], OrvixFrameInfo, pixelFormat);
}

TEST(EntryLayout, TellsTheHistogramAsCompiled) {
    const std::vector<Told> fields = Fields(OrvixLayoutHistogram);
    ASSERT_EQ(fields.size(), 6u);
    ORVIX_EXPECT_FIELD(fields[0], OrvixHistogram, count);
    ORVIX_EXPECT_FIELD(fields[1], OrvixHistogram, bits);
    ORVIX_EXPECT_FIELD(fields[2], OrvixHistogram, channels);
    ORVIX_EXPECT_FIELD(fields[3], OrvixHistogram, bins);
    ORVIX_EXPECT_FIELD(fields[4], OrvixHistogram, under);
    ORVIX_EXPECT_FIELD(fields[5], OrvixHistogram, over);
}

// Every struct: its fields in order, each inside it, none overlapping the next.
TEST(EntryLayout, EveryStructsFieldsLieInOrderWithinIt) {
    // Indexed by struct number, so a new struct needs its count added here, in the same order, or
    // the loop reads past the array.
    const std::size_t counts[] = {8, 8, 7, 4, 6};
    for (std::int32_t which = 0; which < OrvixLayoutStructCount; ++which) {
        Told whole;
        ASSERT_TRUE(Tell(which, -1, whole)) << which;
        const std::vector<Told> fields = Fields(which);
        EXPECT_EQ(fields.size(), counts[which]) << whole.name;
        std::int32_t end = 0;
        for (const Told& field : fields) {
            // Greater is allowed as well as equal, since alignment may leave padding between
            // fields, and after the last one too.
            EXPECT_GE(field.offset, end) << whole.name << "." << field.name;
            end = field.offset + field.size;
        }
        EXPECT_LE(end, whole.size) << whole.name;
    }
}

TEST(EntryLayout, UnknownStructsAndFieldsAreRefusedAndNamesAreCut) {
    Told told;
    EXPECT_FALSE(Tell(OrvixLayoutStructCount, -1, told));
    EXPECT_FALSE(Tell(-1, -1, told));
    EXPECT_FALSE(Tell(OrvixLayoutViewRegion, -2, told));
    EXPECT_FALSE(Tell(OrvixLayoutViewRegion, 7, told));
    char name[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    std::int32_t offset = -1;
    // Six bytes hold five characters and the terminator. A cut name still returns 0, and the size
    // may be null.
    EXPECT_EQ(OrvixCamera_Layout(OrvixLayoutStreamStatistics, 0, &offset, nullptr, name, 6), 0);
    EXPECT_STREQ(name, "frame");
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(OrvixCamera_Layout(OrvixLayoutStreamStatistics, 0, nullptr, nullptr, nullptr, 0), 0);
}

}  // namespace
