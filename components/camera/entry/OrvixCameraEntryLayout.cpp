// The layout of the entry's C structs as this build compiled them. The managed camera module
// keeps copies of them (CameraEntry.cs) and checks its copies against OrvixCamera_Layout before
// any struct crosses; the static_asserts keep the structs as those copies have them, so a change
// to a struct fails here first and is made on both sides.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "entry/OrvixCameraEntry.h"

namespace {

#if UINTPTR_MAX == UINT64_MAX
// Checked only where pointers are 64 bits wide; the tables further down are compiled either way
// and report whatever layout the build has. Here the 36 bytes of pixelFormat start at 44 and end
// at 80, already a multiple of the 8-byte alignment, so nothing is padded.
static_assert(sizeof(OrvixFrameInfo) == 80);
static_assert(offsetof(OrvixFrameInfo, size) == 0 && sizeof(OrvixFrameInfo::size) == 8);
static_assert(offsetof(OrvixFrameInfo, width) == 8 && sizeof(OrvixFrameInfo::width) == 4);
static_assert(offsetof(OrvixFrameInfo, height) == 12 && sizeof(OrvixFrameInfo::height) == 4);
static_assert(offsetof(OrvixFrameInfo, frameId) == 16 && sizeof(OrvixFrameInfo::frameId) == 8);
static_assert(offsetof(OrvixFrameInfo, timestamp) == 24 && sizeof(OrvixFrameInfo::timestamp) == 8);
static_assert(offsetof(OrvixFrameInfo, skipped) == 32 && sizeof(OrvixFrameInfo::skipped) == 8);
static_assert(offsetof(OrvixFrameInfo, complete) == 40 && sizeof(OrvixFrameInfo::complete) == 4);
static_assert(offsetof(OrvixFrameInfo, pixelFormat) == 44 &&
              sizeof(OrvixFrameInfo::pixelFormat) == 36);

// Seven 8-byte counters fill bytes 0 to 55 and the 4-byte flag ends at 60; the 64-bit members'
// alignment then adds four bytes of tail padding, which a copy of the struct has to include.
static_assert(sizeof(OrvixStreamStatistics) == 64);
static_assert(offsetof(OrvixStreamStatistics, framesReceived) == 0);
static_assert(offsetof(OrvixStreamStatistics, bytesReceived) == 8);
static_assert(offsetof(OrvixStreamStatistics, framesIncomplete) == 16);
static_assert(offsetof(OrvixStreamStatistics, underruns) == 24);
static_assert(offsetof(OrvixStreamStatistics, framesDropped) == 32);
static_assert(offsetof(OrvixStreamStatistics, packetsResent) == 40);
static_assert(offsetof(OrvixStreamStatistics, packetsMissing) == 48);
static_assert(offsetof(OrvixStreamStatistics, hasPacketCounts) == 56);
static_assert(sizeof(OrvixStreamStatistics::framesReceived) == 8 &&
              sizeof(OrvixStreamStatistics::bytesReceived) == 8 &&
              sizeof(OrvixStreamStatistics::framesIncomplete) == 8 &&
              sizeof(OrvixStreamStatistics::underruns) == 8 &&
              sizeof(OrvixStreamStatistics::framesDropped) == 8 &&
              sizeof(OrvixStreamStatistics::packetsResent) == 8 &&
              sizeof(OrvixStreamStatistics::packetsMissing) == 8 &&
              sizeof(OrvixStreamStatistics::hasPacketCounts) == 4);

// Seven 4-byte members with 4-byte alignment, so 28 bytes with no padding.
static_assert(sizeof(OrvixViewRegion) == 28);
static_assert(offsetof(OrvixViewRegion, x) == 0 && offsetof(OrvixViewRegion, y) == 4 &&
              offsetof(OrvixViewRegion, width) == 8 && offsetof(OrvixViewRegion, height) == 12 &&
              offsetof(OrvixViewRegion, targetWidth) == 16 &&
              offsetof(OrvixViewRegion, targetHeight) == 20 &&
              offsetof(OrvixViewRegion, flags) == 24);
static_assert(sizeof(OrvixViewRegion::x) == 4 && sizeof(OrvixViewRegion::y) == 4 &&
              sizeof(OrvixViewRegion::width) == 4 && sizeof(OrvixViewRegion::height) == 4 &&
              sizeof(OrvixViewRegion::targetWidth) == 4 &&
              sizeof(OrvixViewRegion::targetHeight) == 4 && sizeof(OrvixViewRegion::flags) == 4);

static_assert(sizeof(OrvixPixelValue) == 24);
static_assert(offsetof(OrvixPixelValue, count) == 0 && sizeof(OrvixPixelValue::count) == 4);
static_assert(offsetof(OrvixPixelValue, bits) == 4 && sizeof(OrvixPixelValue::bits) == 4);
static_assert(offsetof(OrvixPixelValue, values) == 8 && sizeof(OrvixPixelValue::values) == 12);
static_assert(offsetof(OrvixPixelValue, channels) == 20 && sizeof(OrvixPixelValue::channels) == 4);

// The three leading members end at byte 12, and the 64-bit bins need 8-byte alignment, so four
// bytes of padding push them to 16. The bins take 3 * 256 * 8 = 6144 bytes, which puts under at
// 6160, over at 6184 and the end at 6208.
static_assert(sizeof(OrvixHistogram) == 6208);
static_assert(offsetof(OrvixHistogram, count) == 0 && sizeof(OrvixHistogram::count) == 4);
static_assert(offsetof(OrvixHistogram, bits) == 4 && sizeof(OrvixHistogram::bits) == 4);
static_assert(offsetof(OrvixHistogram, channels) == 8 && sizeof(OrvixHistogram::channels) == 4);
static_assert(offsetof(OrvixHistogram, bins) == 16 && sizeof(OrvixHistogram::bins) == 6144);
static_assert(offsetof(OrvixHistogram, under) == 6160 && sizeof(OrvixHistogram::under) == 24);
static_assert(offsetof(OrvixHistogram, over) == 6184 && sizeof(OrvixHistogram::over) == 24);
#endif

// One member as OrvixCamera_Layout reports it. The name is a string literal, so the pointer stays
// valid for the life of the module.
struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
};

// Takes name, offset and size from the one member token, so they cannot disagree. The reported
// name is the C++ spelling: renaming a member changes what the managed side is told.
#define ORVIX_FIELD(type, member) \
    Field { #member, offsetof(type, member), sizeof(type::member) }

// A caller's field number indexes this array directly, so the entries must stay in declaration
// order. A member added to the struct needs its entry at the same place here, or the later fields
// answer under the wrong number.
const Field kFrameInfo[] = {
    ORVIX_FIELD(OrvixFrameInfo, size),      ORVIX_FIELD(OrvixFrameInfo, width),
    ORVIX_FIELD(OrvixFrameInfo, height),    ORVIX_FIELD(OrvixFrameInfo, frameId),
    ORVIX_FIELD(OrvixFrameInfo, timestamp), ORVIX_FIELD(OrvixFrameInfo, skipped),
    ORVIX_FIELD(OrvixFrameInfo, complete),  ORVIX_FIELD(OrvixFrameInfo, pixelFormat),
};
const Field kStreamStatistics[] = {
    ORVIX_FIELD(OrvixStreamStatistics, framesReceived),
    ORVIX_FIELD(OrvixStreamStatistics, bytesReceived),
    ORVIX_FIELD(OrvixStreamStatistics, framesIncomplete),
    ORVIX_FIELD(OrvixStreamStatistics, underruns),
    ORVIX_FIELD(OrvixStreamStatistics, framesDropped),
    ORVIX_FIELD(OrvixStreamStatistics, packetsResent),
    ORVIX_FIELD(OrvixStreamStatistics, packetsMissing),
    ORVIX_FIELD(OrvixStreamStatistics, hasPacketCounts),
};
const Field kViewRegion[] = {
    ORVIX_FIELD(OrvixViewRegion, x),           ORVIX_FIELD(OrvixViewRegion, y),
    ORVIX_FIELD(OrvixViewRegion, width),       ORVIX_FIELD(OrvixViewRegion, height),
    ORVIX_FIELD(OrvixViewRegion, targetWidth), ORVIX_FIELD(OrvixViewRegion, targetHeight),
    ORVIX_FIELD(OrvixViewRegion, flags),
};
// The values array is a single field of 12 bytes, not three fields, so this struct answers for
// fields 0 to 3.
const Field kPixelValue[] = {
    ORVIX_FIELD(OrvixPixelValue, count),
    ORVIX_FIELD(OrvixPixelValue, bits),
    ORVIX_FIELD(OrvixPixelValue, values),
    ORVIX_FIELD(OrvixPixelValue, channels),
};
// The bins are reported as one field covering the three channels. The padding before them has no
// entry; it shows only as the jump from channels, ending at 12, to offset 16.
const Field kHistogram[] = {
    ORVIX_FIELD(OrvixHistogram, count),    ORVIX_FIELD(OrvixHistogram, bits),
    ORVIX_FIELD(OrvixHistogram, channels), ORVIX_FIELD(OrvixHistogram, bins),
    ORVIX_FIELD(OrvixHistogram, under),    ORVIX_FIELD(OrvixHistogram, over),
};

#undef ORVIX_FIELD

// The count is kept beside the pointer because an array reached through a pointer no longer
// carries its length; it is the bound for field numbers.
struct Struct {
    const char* name;
    std::size_t size;
    const Field* fields;
    std::size_t count;
};

// In OrvixLayoutStruct's order.
const Struct kStructs[] = {
    {"OrvixFrameInfo", sizeof(OrvixFrameInfo), kFrameInfo, std::size(kFrameInfo)},
    {"OrvixStreamStatistics", sizeof(OrvixStreamStatistics), kStreamStatistics,
     std::size(kStreamStatistics)},
    {"OrvixViewRegion", sizeof(OrvixViewRegion), kViewRegion, std::size(kViewRegion)},
    {"OrvixPixelValue", sizeof(OrvixPixelValue), kPixelValue, std::size(kPixelValue)},
    {"OrvixHistogram", sizeof(OrvixHistogram), kHistogram, std::size(kHistogram)},
};
// Fails the build when a struct is added to the enum or to the table but not to both. It compares
// only the counts, so the order of the rows has to be kept by hand.
static_assert(std::size(kStructs) == OrvixLayoutStructCount);

// Writes one answer, for a whole struct or for a member. The three results are independent, so a
// caller may ask for the name alone, or for the numbers without a name.
void Answer(const char* text, std::size_t at, std::size_t bytes, std::int32_t* offset,
            std::int32_t* size, char* name, std::int32_t nameSize) {
    if (offset != nullptr) {
        *offset = static_cast<std::int32_t>(at);
    }
    if (size != nullptr) {
        *size = static_cast<std::int32_t>(bytes);
    }
    // The size has to be known positive before the subtraction below: 0 converted to size_t and
    // less 1 would wrap to a huge length and let the copy overrun the buffer.
    if (name != nullptr && nameSize > 0) {
        // Leaves a byte for the NUL: with nameSize 6, "OrvixHistogram" is cut to "Orvix" and the
        // NUL goes to index 5. With nameSize 1 the result is an empty string.
        const std::size_t length =
            std::min(std::strlen(text), static_cast<std::size_t>(nameSize) - 1);
        std::memcpy(name, text, length);
        name[length] = '\0';
    }
}

}  // namespace

// A caller can walk a struct by asking for field -1, then 0, 1 and so on until -1 comes back. The
// refusals return before Answer is called, so they leave the outputs as they were.
std::int32_t OrvixCamera_Layout(std::int32_t which, std::int32_t field, std::int32_t* offset,
                                std::int32_t* size, char* name, std::int32_t nameSize) {
    // The sign is tested before the cast, since a negative number would become a large unsigned
    // one. After this check, field is -1 or a possible index.
    if (which < 0 || static_cast<std::size_t>(which) >= std::size(kStructs) || field < -1) {
        return -1;
    }
    const Struct& layout = kStructs[which];
    // Must come before the bound check below, where -1 cast to size_t would exceed any count and
    // be refused.
    if (field == -1) {
        Answer(layout.name, 0, layout.size, offset, size, name, nameSize);
        return 0;
    }
    // OrvixPixelValue has four fields, so field 3 answers channels at offset 20 with size 4, and
    // field 4 returns -1.
    if (static_cast<std::size_t>(field) >= layout.count) {
        return -1;
    }
    const Field& member = layout.fields[field];
    Answer(member.name, member.offset, member.size, offset, size, name, nameSize);
    return 0;
}
