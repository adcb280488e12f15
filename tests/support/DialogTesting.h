// Shared pieces of the tests that run the dialogs on the component runtime.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComponentProbe.h"

namespace OrvixTest {

// A journal line without its "#<id> " prefix, e.g. "Show(int 5)".
inline std::string CallOf(const std::string& line) { return line.substr(line.find(' ') + 1); }

// The calls that reached the components since the last look, without their object ids.
inline std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls;
    for (const auto& line : OrvixProbe::TakeJournal()) {
        calls.push_back(CallOf(line));
    }
    return calls;
}

// Starts every test with an empty journal and no scripted faults or outcomes, and leaves none
// behind.
class DialogTest : public testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

  private:
    static void Reset() {
        OrvixProbe::ClearFaults();
        OrvixProbe::ClearScript();
        OrvixProbe::TakeJournal();
    }
};

// Where the library and its component modules were built.
inline std::string LibraryDirectory() { return ORVIX_LIBRARY_DIR "/"; }

}  // namespace OrvixTest
