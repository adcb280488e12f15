// Descriptions a device could serve to crash or hang its host: categories nested 100 000 deep,
// nodes whose values, availability, implementation or lock refer to each other in a cycle, and a
// chain of 20 000 values. Each is the tests' own description (support/data/TreeCamera.xml) with
// the hostile nodes added under Root/HostileControl, served by an Aravis fake in this process.
// The camera opens and lists its features within a bound, refuses the hostile nodes by name, and
// its sane features still read and write.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CameraLookup.h"
#include "InProcessFake.h"
#include "OrvixCamera.h"
#include "Outcome.h"

namespace {

using namespace std::chrono_literals;
using OrvixTest::Attempt;
using OrvixTest::FindFeature;
using OrvixTest::IsLogicError;
using OrvixTest::NameOf;
using OrvixTest::Result;

constexpr auto kBound = 10s;

std::string Integer(const std::string& name, const std::string& body) {
    return "<Integer Name=\"" + name + "\">" + body + "</Integer>\n";
}

std::string Category(const std::string& name, const std::string& feature) {
    return "<Category Name=\"" + name + "\"><pFeature>" + feature + "</pFeature></Category>\n";
}

// The category under Root that lists `features`, then `nodes`.
std::string Control(const std::vector<std::string>& features, const std::string& nodes) {
    std::string xml = "<Category Name=\"HostileControl\">";
    for (const std::string& feature : features) {
        xml += "<pFeature>" + feature + "</pFeature>";
    }
    return xml + "</Category>\n" + nodes;
}

std::string DeepCategories() {
    constexpr int kLevels = 100000;
    std::string nodes;
    for (int i = 1; i < kLevels; ++i) {
        nodes += Category("Level" + std::to_string(i), "Level" + std::to_string(i + 1));
    }
    nodes += Category("Level" + std::to_string(kLevels), "DeepValue");
    nodes += Integer("DeepValue", "<Value>5</Value>");
    return Control({"Level1"}, nodes);
}

// Two integers whose `property` names the other, and one whose maximum is one of them.
std::string PairCycle(const std::string& property) {
    const auto pointer = [&](const char* target) {
        return "<" + property + ">" + target + "</" + property + ">";
    };
    return Control({"CycleA", "CycleB", "CycleUser"},
                   Integer("CycleA", pointer("CycleB") + "<Value>1</Value>") +
                       Integer("CycleB", pointer("CycleA") + "<Value>1</Value>") +
                       Integer("CycleUser", "<Value>1</Value><pMax>CycleA</pMax>"));
}

std::string ValueCycle() {
    return Control({"CycleA", "CycleB", "CycleUser"},
                   Integer("CycleA", "<pValue>CycleB</pValue>") +
                       Integer("CycleB", "<pValue>CycleA</pValue>") +
                       Integer("CycleUser", "<Value>1</Value><pMax>CycleA</pMax>"));
}

// A formula of itself.
std::string SwissKnifeCycle() {
    return Control({"CycleA"},
                   "<IntSwissKnife Name=\"CycleA\"><pVariable Name=\"X\">CycleA</pVariable>"
                   "<Formula>X + 1</Formula></IntSwissKnife>\n");
}

// An enumeration whose entry is available by a node that is available by itself.
std::string EntryCycle() {
    return Control({"CycleA"},
                   "<Enumeration Name=\"CycleA\"><EnumEntry Name=\"Plain\"><Value>0</Value>"
                   "</EnumEntry><EnumEntry Name=\"Gated\"><pIsAvailable>CycleB</pIsAvailable>"
                   "<Value>1</Value></EnumEntry><pValue>CycleAValue</pValue></Enumeration>\n" +
                       Integer("CycleAValue", "<Value>0</Value>") +
                       Integer("CycleB", "<pIsAvailable>CycleB</pIsAvailable><Value>1</Value>"));
}

// Selectors that select each other, one of them selecting a register it indexes: selecting is
// no evaluation, and nothing of it is refused.
std::string SelectedCycle() {
    const auto selector = [](const char* name, const char* other) {
        return std::string("<Enumeration Name=\"") + name +
               "\"><EnumEntry Name=\"One\"><Value>0</Value></EnumEntry><EnumEntry Name=\"Two\">"
               "<Value>1</Value></EnumEntry><pValue>" +
               name + "Value</pValue><pSelected>" + other + "</pSelected>" +
               (std::string(name) == "SelectA" ? "<pSelected>SelectLevel</pSelected>" : "") +
               "</Enumeration>\n" + Integer(std::string(name) + "Value", "<Value>0</Value>");
    };
    return Control({"SelectA", "SelectB", "SelectLevel"},
                   selector("SelectA", "SelectB") + selector("SelectB", "SelectA") +
                       Integer("SelectLevel", "<pValue>SelectLevelRegister</pValue>") +
                       "<IntReg Name=\"SelectLevelRegister\"><Address>0x1200</Address>"
                       "<pIndex Offset=\"4\">SelectA</pIndex><Length>4</Length>"
                       "<AccessMode>RW</AccessMode><pPort>Device</pPort><Sign>Unsigned</Sign>"
                       "<Endianess>BigEndian</Endianess></IntReg>\n");
}

// Integers each the value of the next, `links` of them, the last 7.
std::string Chain(int links) {
    std::string nodes;
    for (int i = 0; i < links; ++i) {
        nodes += Integer("Chain" + std::to_string(i),
                         "<pValue>Chain" + std::to_string(i + 1) + "</pValue>");
    }
    nodes += Integer("Chain" + std::to_string(links), "<Value>7</Value>");
    return Control({"Chain0", "Chain" + std::to_string(links - 10)}, nodes);
}

struct Hostile {
    const char* name;
    const char* address;
    std::string (*nodes)();
    // Listed as unavailable, saying why with their names; their reads and writes are refused.
    std::vector<const char*> refused;
    // A node of the hostile part that still reads, and what it reads.
    const char* readable;
    const char* value;
};

void PrintTo(const Hostile& row, std::ostream* out) { *out << row.name; }

const Hostile kHostile[] = {
    {"DeepCategories", "127.0.0.2", DeepCategories, {}, "DeepValue", "5"},
    {"ValueCycle", "127.0.0.3", ValueCycle, {"CycleA", "CycleB", "CycleUser"}, nullptr, ""},
    {"AvailableCycle",
     "127.0.0.4",
     [] { return PairCycle("pIsAvailable"); },
     {"CycleA", "CycleB", "CycleUser"},
     nullptr,
     ""},
    {"ImplementedCycle",
     "127.0.0.5",
     [] { return PairCycle("pIsImplemented"); },
     {"CycleA", "CycleB", "CycleUser"},
     nullptr,
     ""},
    {"LockedCycle",
     "127.0.0.6",
     [] { return PairCycle("pIsLocked"); },
     {"CycleA", "CycleB", "CycleUser"},
     nullptr,
     ""},
    {"SwissKnifeCycle", "127.0.0.7", SwissKnifeCycle, {"CycleA"}, nullptr, ""},
    {"EntryCycle", "127.0.0.8", EntryCycle, {"CycleA"}, "CycleAValue", "0"},
    {"SelectedCycle", "127.0.0.9", SelectedCycle, {}, "SelectB", "One"},
    {"LongChain", "127.0.0.10", [] { return Chain(20000); }, {"Chain0"}, "Chain19990", "7"},
    // 256 nodes, the longest chain taken.
    {"ChainWithinTheBound", "127.0.0.22", [] { return Chain(255); }, {}, "Chain0", "7"},
};

const Hostile& Row(std::string_view name) {
    return *std::find_if(std::begin(kHostile), std::end(kHostile),
                         [&](const Hostile& row) { return row.name == name; });
}

// The tests' description with the row's nodes added under Root, in a file of the test's own:
// tests run side by side.
std::string Description(const Hostile& row, const char* test) {
    std::ifstream in(ORVIX_TREE_DESCRIPTION);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string root = "<Category Name=\"Root\" NameSpace=\"Standard\">";
    const std::string end = "</RegisterDescription>";
    const auto rootAt = xml.find(root);
    const auto endAt = xml.rfind(end);
    if (rootAt == std::string::npos || endAt == std::string::npos) {
        throw std::runtime_error("the tests' description has no Root or end");
    }
    xml.insert(endAt, row.nodes());
    xml.insert(rootAt + root.size(), "<pFeature>HostileControl</pFeature>");
    const std::string path = testing::TempDir() + "hostile-" + test + "-" + row.name + ".xml";
    std::ofstream(path) << xml;
    return path;
}

template <typename Call>
std::chrono::steady_clock::duration Timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::steady_clock::now() - start;
}

class HostileDescriptions : public OrvixTest::InProcessFake,
                            public testing::WithParamInterface<Hostile> {};
class HostileDescription : public OrvixTest::InProcessFake {};

TEST_P(HostileDescriptions, OpenAndListReturnTheHostileNodesAreRefusedAndTheRestWorks) {
    const Hostile& row = GetParam();
    const std::string path = Description(row, "rows");
    // The serial number register holds 16 characters.
    const std::string serial = "HOSTILE-" + std::string(row.address).substr(8);
    Orvix::Camera* camera = nullptr;
    EXPECT_LT(Timed([&] { camera = &Open(row.address, serial.c_str(), path.c_str()); }), kBound);
    ASSERT_TRUE(camera->IsOpen());

    std::vector<Orvix::FeatureInfo> tree;
    EXPECT_LT(Timed([&] { tree = camera->ListFeatures(); }), kBound);
    ASSERT_NE(FindFeature(tree, "TestDepth"), nullptr);
    EXPECT_EQ(FindFeature(tree, "TestDepth")->access, Orvix::FeatureAccess::ReadWrite);

    for (const char* name : row.refused) {
        SCOPED_TRACE(name);
        const Orvix::FeatureInfo* info = FindFeature(tree, name);
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->available);
        EXPECT_EQ(info->access, Orvix::FeatureAccess::None);
        EXPECT_NE(info->description.find(name), std::string::npos) << info->description;
        const Result read = Attempt([&] { (void)camera->GetFeatureText(name); });
        EXPECT_TRUE(IsLogicError(read.outcome)) << NameOf(read.outcome);
        EXPECT_NE(read.what.find(name), std::string::npos) << read.what;
        const Result write = Attempt([&] { camera->SetFeatureText(name, "1"); });
        EXPECT_TRUE(IsLogicError(write.outcome)) << NameOf(write.outcome);
        EXPECT_NE(write.what.find(name), std::string::npos) << write.what;
        (void)camera->InvalidatedBy(name);
    }
    if (row.readable != nullptr) {
        EXPECT_EQ(camera->GetFeatureText(row.readable), row.value);
    }

    // The sane features of the same description, and again after a close and open.
    for (const char* depth : {"8", "12"}) {
        camera->SetFeatureText("TestDepth", depth);
        EXPECT_EQ(camera->GetFeatureText("TestDepth"), depth);
        camera->SetFeatureText("TestMode", "Fast");
        EXPECT_EQ(camera->GetFeatureText("TestMode"), "Fast");
        camera->Close();
        EXPECT_LT(Timed([&] { camera->Open(); }), kBound);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileDescriptions, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) {
                             return std::string(info.param.name);
                         });

// The deepest categories are left out, and the one they are left out below says so.
TEST_F(HostileDescription, CategoriesNestedTooDeepAreLeftOutBelowACategoryThatSaysSo) {
    const Hostile& row = Row("DeepCategories");
    const std::string path = Description(row, "depth");
    Orvix::Camera& camera = Open("127.0.0.20", "HOSTILE-DEPTH", path.c_str());
    const std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    const auto levels = std::count_if(tree.begin(), tree.end(), [](const Orvix::FeatureInfo& info) {
        return info.name.rfind("Level", 0) == 0;
    });
    // Root is level 0, HostileControl 1, Level1 2: Level63 is the deepest, at 64.
    EXPECT_EQ(levels, 63);
    const Orvix::FeatureInfo* last = FindFeature(tree, "Level63");
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->available);
    EXPECT_NE(last->description.find("64"), std::string::npos) << last->description;
    EXPECT_EQ(FindFeature(tree, "Level64"), nullptr);
    ASSERT_NE(FindFeature(tree, "Level62"), nullptr);
    EXPECT_TRUE(FindFeature(tree, "Level62")->available);
    EXPECT_EQ(std::count(last->category.begin(), last->category.end(), '/'), 63);
}

// Selectors that select each other still select, and invalidate what they select.
TEST_F(HostileDescription, SelectorsThatSelectEachOtherStillSelect) {
    const Hostile& row = Row("SelectedCycle");
    const std::string path = Description(row, "select");
    Orvix::Camera& camera = Open("127.0.0.21", "HOSTILE-SELECT", path.c_str());
    camera.SetFeatureText("SelectA", "Two");
    camera.SetFeatureText("SelectLevel", "9");
    camera.SetFeatureText("SelectA", "One");
    camera.SetFeatureText("SelectLevel", "3");
    EXPECT_EQ(Register(0x1200), 3u);
    EXPECT_EQ(Register(0x1204), 9u);
    std::vector<std::string> invalidated;
    EXPECT_LT(Timed([&] { invalidated = camera.InvalidatedBy("SelectA"); }), kBound);
    for (const char* selected : {"SelectB", "SelectLevel"}) {
        EXPECT_NE(std::find(invalidated.begin(), invalidated.end(), selected), invalidated.end())
            << selected;
    }
    EXPECT_LT(Timed([&] { (void)camera.InvalidatedBy("SelectB"); }), kBound);
}

}  // namespace
