// Camera names resolved against a listing, read-backs compared, and the JSON writer's output
// read back: without any camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Json.h"
#include "JsonCheck.h"
#include "Names.h"

namespace {

using OrvixTool::Resolution;

// Pins down how the tool's helpers turn text into values and back, with tables of cases and no
// device. Info builds made-up listing entries whose identifiers differ in their first word alone,
// and ResolveCamera and CandidateLine are tried on them. The tables for read-backs and addresses
// hold accepted and refused texts side by side, so a helper that grows too lenient fails as well
// as one that is too strict. The last two tests cover JSON output, first the exact bytes of quoted
// strings, then a whole document parsed again by JsonReader.
Orvix::CameraInfo Info(std::uint32_t id, const char* serial, const char* userId,
                       const char* address) {
    Orvix::CameraInfo info{};
    info.guid = {{id, 0x11111111u, 0x22222222u, 0x33333333u}};
    info.transport = Orvix::Transport::GigEVision;
    info.model = "Model";
    info.serial = serial;
    info.userId = userId;
    info.address = address;
    return info;
}

TEST(CameraNames, ResolveByIdSerialUserIdOrAddress) {
    const std::vector<Orvix::CameraInfo> cameras{
        Info(1, "1001", "left", "192.168.1.10"),
        Info(2, "1002", "right", "192.168.1.11"),
        Info(3, "1003", "1001", "192.168.1.12"),  // a user id that is another's serial
        Info(4, "2000", "", "192.168.1.20"),
        Info(4, "2000", "", "192.168.1.20"),  // one device listed twice
        Info(5, "5000", "", ""),
    };
    // The matches are indexes into the listing above, counted from 0.
    struct Case {
        const char* name;
        Resolution::Kind kind;
        std::vector<std::size_t> matches;
    };
    // The identifier's four words are written in groups of 8-4-4-4-12 digits, so 0x11111111 and
    // 0x22222222 are split across hyphens; four groups of eight are refused. "1001" is the serial
    // of entry 0 and the user id of entry 2, so both are reported. "2000" matches entries 3 and 4,
    // which are one device, and gives the first. Part of an address, another letter case or an
    // empty name finds nothing, even though some entries have an empty user id.
    const Case cases[] = {
        {"00000002-11111111-22222222-33333333", Resolution::Kind::Unknown, {}},
        {"00000002-1111-1111-2222-222233333333", Resolution::Kind::Found, {1}},
        {"00000002-1111-1111-2222-222233333333", Resolution::Kind::Found, {1}},
        {"00000005-1111-1111-2222-222233333333", Resolution::Kind::Found, {5}},
        {"00000009-1111-1111-2222-222233333333", Resolution::Kind::Unknown, {}},
        {"1002", Resolution::Kind::Found, {1}},
        {"right", Resolution::Kind::Found, {1}},
        {"192.168.1.12", Resolution::Kind::Found, {2}},
        {"1001", Resolution::Kind::Ambiguous, {0, 2}},
        {"2000", Resolution::Kind::Found, {3}},
        {"192.168.1.2", Resolution::Kind::Unknown, {}},
        {"Left", Resolution::Kind::Unknown, {}},
        {"", Resolution::Kind::Unknown, {}},
    };
    for (const Case& c : cases) {
        const Resolution r = OrvixTool::ResolveCamera(cameras, c.name);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.matches, c.matches) << c.name;
    }
    // An identifier is read in either case.
    EXPECT_EQ(OrvixTool::ResolveCamera(cameras, "0000000A-1111-1111-2222-222233333333").kind,
              Resolution::Kind::Unknown);
    // The lookup before this one finds nothing because no entry has the id 10, which by itself
    // doesn't show that capital digits are read. This entry has the id 0xab, so finding it as "AB"
    // does.
    Orvix::CameraInfo upper = Info(0xab, "x", "", "");
    EXPECT_EQ(OrvixTool::ResolveCamera({upper}, "000000AB-1111-1111-2222-222233333333").kind,
              Resolution::Kind::Found);
}

TEST(CameraNames, ACandidateLineTellsCamerasApart) {
    const Orvix::CameraInfo info = Info(1, "1001", "left", "192.168.1.10");
    EXPECT_EQ(OrvixTool::CandidateLine(info),
              "1001  Model  at 192.168.1.10  user id \"left\"  id "
              "00000001-1111-1111-2222-222233333333");
}

TEST(CameraNames, ReadBacksCompareAsTextOrAsNumbers) {
    struct Case {
        const char* asked;
        const char* read;
        bool same;
    };
    // Equal text is enough, and otherwise the values are compared: "1e3" equals "1000", and 0.1
    // equals its 17-digit form because both are the same double. true and false stand for 1 and 0.
    // Text that is no number doesn't count as zero, so neither "abc" nor "" matches "0".
    const Case cases[] = {
        {"Mono8", "Mono8", true},  {"Mono8", "Mono16", false},
        {"5000", "5000", true},    {"5000", "5000.0", true},
        {"1e3", "1000", true},     {"+12", "12", true},
        {"5000", "4999.5", false}, {"0.1", "0.10000000000000001", true},
        {"true", "1", true},       {"false", "0", true},
        {"true", "false", false},  {"1e12", "10000000", false},
        {"abc", "0", false},       {"", "", true},
        {"", "0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrvixTool::ReadsBackAs(c.asked, c.read), c.same) << c.asked << " / " << c.read;
    }
}

TEST(CameraNames, DottedAddresses) {
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t address;
    };
    const Case cases[] = {
        {"192.168.10.10", true, 0xc0a80a0au},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xffffffffu},
        {"256.1.1.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4 ", false, 0},
        {"a.b.c.d", false, 0},
        {"1..3.4", false, 0},
        {"0001.2.3.4", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t address = 0;
        EXPECT_EQ(OrvixTool::ParseIpv4(c.text, address), c.valid) << c.text;
        // The number is looked at for valid texts alone, so what a refused text leaves in it stays
        // open. Valid ones also have to come back as the same text.
        if (c.valid) {
            EXPECT_EQ(address, c.address) << c.text;
            EXPECT_EQ(OrvixTool::Ipv4Text(address), c.text);
        }
    }
}

TEST(JsonOutput, StringsAreEscapedAndInvalidBytesReplaced) {
    struct Case {
        std::string text;
        const char* json;
    };
    // The length 8 is given because a plain literal would end at its zero byte. Valid UTF-8 passes
    // through unescaped, while ef bf bd, the replacement character U+FFFD, stands in for each
    // invalid byte: the cut sequence e2 82 gives two of them, and so does the overlong c0 af.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a \"quote\" and \\", "\"a \\\"quote\\\" and \\\\\""},
        {"line\nbreak\ttab", "\"line\\nbreak\\ttab\""},
        {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
        {"\x7f", "\"\\u007f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
        {"cut \xe2\x82", "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
        {"overlong \xc0\xaf", "\"overlong \xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrvixTool::JsonQuoted(c.text), c.json);
    }
}

TEST(JsonOutput, TheWriterMakesADocumentThatReadsBack) {
    // The numbers are chosen for their edges: a fraction, a negative, the largest unsigned 64-bit
    // value, and 1.0 / 0.0, an infinity that JSON can't express and that is read back below as
    // null.
    OrvixTool::JsonWriter json;
    json.BeginObject()
        .Field("name", "a \"b\"")
        .Field("flag", true)
        .Key("empty")
        .BeginArray()
        .EndArray()
        .Key("numbers")
        .BeginArray()
        .Number(0.1)
        .Integer(-3)
        .Unsigned(18446744073709551615u)
        .Number(1.0 / 0.0)
        .EndArray()
        .Key("nested")
        .BeginObject()
        .Key("none")
        .Null()
        .EndObject()
        .EndObject();
    const std::string& text = json.Text();
    EXPECT_EQ(text.back(), '\n');
    // Checks the layout in the raw text, one member to a line indented by two spaces, which the
    // parsed document can't show.
    EXPECT_NE(text.find("\n  \"name\": \"a \\\"b\\\"\","), std::string::npos) << text;
    // The comma right after it demands the short form; 0.10000000000000001 would read back as the
    // same double but fail here.
    EXPECT_NE(text.find("0.1,"), std::string::npos) << text;
    const OrvixToolTest::Json doc = OrvixToolTest::JsonReader::Parse(text);
    EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"name", "flag", "empty", "numbers", "nested"}));
    EXPECT_EQ(doc["name"].text, "a \"b\"");
    EXPECT_TRUE(doc["flag"].boolean);
    EXPECT_TRUE(doc["empty"].items.empty());
    // An ASSERT, because indexing a vector past its end isn't checked. The third number is counted
    // but not compared: a double holds it only rounded.
    ASSERT_EQ(doc["numbers"].items.size(), 4u);
    EXPECT_DOUBLE_EQ(doc["numbers"].items[0].number, 0.1);
    EXPECT_DOUBLE_EQ(doc["numbers"].items[1].number, -3);
    EXPECT_EQ(doc["numbers"].items[3].type, OrvixToolTest::Json::Type::Null);
    EXPECT_EQ(doc["nested"]["none"].type, OrvixToolTest::Json::Type::Null);
}

}  // namespace
