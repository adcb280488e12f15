// The selection dialog's copy-out, driven by scripted outcomes of the stand-in component.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <ostream>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

using OrvixTest::DialogTest;
using OrvixTest::TakeCalls;
using Calls = std::vector<std::string>;

// Fill value for every word of a buffer. A word that still holds it counts as never written, so
// generated identifiers must not consist of it.
constexpr unsigned kUntouched = 0xA5A5A5A5u;

// A buffer whose entries all start as a recognisable pattern.
std::vector<Orvix::ZetGuid> Buffer(std::size_t entries) {
    return std::vector<Orvix::ZetGuid>(
        entries, Orvix::ZetGuid{{kUntouched, kUntouched, kUntouched, kUntouched}});
}

// True when all four words equal what the probe generates for that index, so an identifier copied
// to the wrong position fails as well.
bool IsGenerated(const Orvix::ZetGuid& guid, unsigned index) {
    for (int word = 0; word < 4; ++word) {
        if (guid.value[word] != OrvixProbe::GeneratedGuidWord(index, word)) {
            return false;
        }
    }
    return true;
}

// True only if all four words still hold the fill value; a partly written entry counts as touched.
bool IsUntouched(const Orvix::ZetGuid& guid) {
    return std::all_of(std::begin(guid.value), std::end(guid.value),
                       [](unsigned w) { return w == kUntouched; });
}

// On a cancel only the flag is written. It starts as true so that the false can only have come
// from the dialog, and count keeps the caller's 4 rather than dropping to 0.
TEST_F(DialogTest, CancelLeavesCountAndBufferAsTheCallerSetThem) {
    Orvix::CameraSelectionDlg dialog;
    OrvixProbe::ScriptCancel();
    TakeCalls();
    auto buffer = Buffer(4);
    unsigned count = 4;
    bool confirmed = true;
    dialog.ShowModal(&confirmed, buffer.data(), &count);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), IsUntouched));
    // The identifiers are never asked for.
    EXPECT_EQ(TakeCalls(), Calls{"ShowModal()"});
}

// One pairing of buffer size and selection size. The capacity is what the caller passes in through
// count, and selected is how many identifiers the scripted picker confirms.
struct CopyCase {
    const char* name;
    unsigned capacity;
    int selected;
    friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
};

// Runs the copy-out for selections smaller than, equal to and larger than the caller's buffer.
class SelectionCopy : public DialogTest, public testing::WithParamInterface<CopyCase> {};

// count goes in as the capacity and comes out as the size of the whole selection. With capacity 2
// and 5 selected it ends as 5, entries 0 and 1 are filled, and the spare entry 2 stays untouched.
// A caller must therefore take the smaller of the two numbers before reading the buffer.
TEST_P(SelectionCopy, WritesTheFullCountAndAtMostTheCapacitysWorth) {
    // The bindings follow the declaration order of CopyCase, so reordering its fields would
    // silently change their meaning here.
    const auto [name, capacity, selected] = GetParam();
    Orvix::CameraSelectionDlg dialog;
    OrvixProbe::ScriptConfirmGenerated(selected);
    TakeCalls();
    // One spare entry past the capacity shows that nothing is written beyond it.
    auto buffer = Buffer(capacity + 1);
    unsigned count = capacity;
    bool confirmed = false;
    dialog.ShowModal(&confirmed, buffer.data(), &count);

    EXPECT_TRUE(confirmed);
    EXPECT_EQ(count, static_cast<unsigned>(selected));
    // With capacity 8 and 3 selected this is 3, so the loop also checks that the unused part of
    // the buffer is left alone.
    const unsigned copied = std::min(capacity, static_cast<unsigned>(selected));
    for (unsigned i = 0; i < buffer.size(); ++i) {
        if (i < copied) {
            EXPECT_TRUE(IsGenerated(buffer[i], i)) << "entry " << i;
        } else {
            EXPECT_TRUE(IsUntouched(buffer[i])) << "entry " << i;
        }
    }
    EXPECT_EQ(TakeCalls(), (Calls{"ShowModal()", "GetSelectedCameraGuids()"}));
}

// Covers the edges: no room at all, room to spare, too little room, a confirmed but empty
// selection, which must write a count of 0, and an exact fit at a small and a large size.
INSTANTIATE_TEST_SUITE_P(Capacities, SelectionCopy,
                         testing::Values(CopyCase{"CapacityZeroTwoSelected", 0, 2},
                                         CopyCase{"CapacityEightThreeSelected", 8, 3},
                                         CopyCase{"CapacityTwoFiveSelected", 2, 5},
                                         CopyCase{"ConfirmedEmptySelection", 3, 0},
                                         CopyCase{"ExactFit", 4, 4},
                                         CopyCase{"HundredThousand", 100000, 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses fixed numbers instead of the probe's generator, so a swapped word order cannot hide.
TEST_F(DialogTest, WordsOfEachIdentifierKeepTheirOrder) {
    Orvix::CameraSelectionDlg dialog;
    OrvixProbe::ScriptConfirmGenerated(3);
    auto buffer = Buffer(3);
    unsigned count = 3;
    bool confirmed = false;
    dialog.ShowModal(&confirmed, buffer.data(), &count);
    ASSERT_TRUE(confirmed);
    // Generated identifier 2 is {2, 2 ^ 0x5a5a5a5a, 2 * 2654435761, ~2}.
    EXPECT_EQ(buffer[2].value[0], 2u);
    EXPECT_EQ(buffer[2].value[1], 0x5a5a5a58u);
    // 2 * 2654435761 is 5308871522, which wraps at 32 bits to 1013904226, or 0x3c6ef362.
    EXPECT_EQ(buffer[2].value[2], 0x3c6ef362u);
    EXPECT_EQ(buffer[2].value[3], 0xfffffffdu);
}

// Three outcomes are scripted in advance and each ShowModal uses up the next one, so the order is
// cancel, confirm, cancel.
TEST_F(DialogTest, RepeatedShowModalReachesTheSameComponentObject) {
    Orvix::CameraSelectionDlg dialog;
    OrvixProbe::TakeJournal();
    OrvixProbe::ScriptCancel();
    OrvixProbe::ScriptConfirmGenerated(1);
    OrvixProbe::ScriptCancel();
    bool confirmed = false;
    auto buffer = Buffer(1);
    for (int i = 0; i < 3; ++i) {
        // Set again in each round because a confirmed run overwrites it with the selection size,
        // and it must be the buffer's capacity on entry.
        unsigned count = 1;
        dialog.ShowModal(&confirmed, buffer.data(), &count);
    }
    const auto journal = OrvixProbe::TakeJournal();
    // Three ShowModal entries and one GetSelectedCameraGuids entry, from the single confirmed
    // round.
    ASSERT_EQ(journal.size(), 4u);
    // A journal entry starts with the object's id, up to the first space. The same id on all four
    // lines shows that one component object served every call.
    const std::string id = journal[0].substr(0, journal[0].find(' '));
    for (const auto& line : journal) {
        EXPECT_EQ(line.substr(0, line.find(' ')), id) << line;
    }
}

// Byte 0xE9 becomes the single unit U+00E9, so the six bytes of the title arrive with length 6. A
// null title is refused before the component is called.
TEST_F(DialogTest, SelectionTitleIsWidenedLikeTheControlDialogs) {
    Orvix::CameraSelectionDlg dialog;
    TakeCalls();
    dialog.SetTitle("Pick \xE9");
    EXPECT_EQ(OrvixProbe::LastTitle(), u"Pick \u00E9");
    EXPECT_EQ(TakeCalls(), Calls{"SetTitle(len=6)"});
    EXPECT_THROW(dialog.SetTitle(nullptr), std::invalid_argument);
    EXPECT_EQ(TakeCalls(), Calls{});
}

// --- Mends --------------------------------------------------------------------------------------

TEST_F(DialogTest, NullFlagOrCountIsRejectedBeforeTheDialogShows) {
    Orvix::CameraSelectionDlg dialog;
    TakeCalls();
    auto buffer = Buffer(1);
    bool confirmed = false;
    unsigned count = 1;
    EXPECT_THROW(dialog.ShowModal(nullptr, buffer.data(), &count), std::invalid_argument);
    EXPECT_THROW(dialog.ShowModal(&confirmed, buffer.data(), nullptr), std::invalid_argument);
    EXPECT_EQ(TakeCalls(), Calls{});
}

// With no buffer nothing is copied, whatever capacity count claims: it goes in as 3 and comes out
// as 5. A host can use this to learn the size it needs.
TEST_F(DialogTest, NullBufferStillReportsTheFullCount) {
    Orvix::CameraSelectionDlg dialog;
    OrvixProbe::ScriptConfirmGenerated(5);
    bool confirmed = false;
    unsigned count = 3;
    dialog.ShowModal(&confirmed, nullptr, &count);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(count, 5u);
}

// A confirmed outcome whose identifier array is null raises the runtime's own
// NullReferenceException, which crosses to the host as a ManagedException.
TEST_F(DialogTest, ConfirmedNullArrayReachesTheHostAsNullReference) {
    Orvix::CameraSelectionDlg dialog;
    OrvixProbe::ScriptConfirmNull();
    auto buffer = Buffer(2);
    bool confirmed = false;
    unsigned count = 2;
    try {
        dialog.ShowModal(&confirmed, buffer.data(), &count);
        ADD_FAILURE() << "no exception";
    } catch (const Orvix::ManagedException& e) {
        EXPECT_EQ(e.TypeName(), "System.NullReferenceException");
        EXPECT_FALSE(e.Message().empty());
    }
    // The flag was written before the failure; the rest was not reached.
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), IsUntouched));
}

// The script confirms 4 identifiers with the one at index 2 null. Entries are copied in order, so
// 0 and 1 are already in the buffer when the failure comes, and 2 and 3 keep the fill value. The
// copy is not undone.
TEST_F(DialogTest, NullEntryStopsTheCopyAndKeepsWhatWasWritten) {
    Orvix::CameraSelectionDlg dialog;
    OrvixProbe::ScriptConfirmWithNullEntry(4, 2);
    auto buffer = Buffer(4);
    bool confirmed = false;
    unsigned count = 4;
    // The inner catch checks the managed type and throws again, so that the outer macro still sees
    // the exception.
    EXPECT_THROW(
        {
            try {
                dialog.ShowModal(&confirmed, buffer.data(), &count);
            } catch (const Orvix::ManagedException& e) {
                EXPECT_EQ(e.TypeName(), "System.NullReferenceException");
                throw;
            }
        },
        Orvix::ManagedException);
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(IsGenerated(buffer[0], 0));
    EXPECT_TRUE(IsGenerated(buffer[1], 1));
    EXPECT_TRUE(IsUntouched(buffer[2]));
    EXPECT_TRUE(IsUntouched(buffer[3]));
}

// --- Failures -----------------------------------------------------------------------------------

TEST_F(DialogTest, SelectionComponentFaultsReachTheHost) {
    Orvix::CameraSelectionDlg dialog;
    bool confirmed = false;
    unsigned count = 0;
    for (const char* member : {"ShowModal", "GetSelectedCameraGuids", "SetTitle"}) {
        const std::string name = std::string("CameraSelectionDialog.") + member;
        OrvixProbe::ArmFault(name);
        // A confirmed outcome is needed for the GetSelectedCameraGuids case, because a cancelled
        // picker never asks for the identifiers.
        OrvixProbe::ScriptConfirmGenerated(1);
        try {
            if (std::string(member) == "SetTitle") {
                dialog.SetTitle("t");
            } else {
                dialog.ShowModal(&confirmed, nullptr, &count);
            }
            ADD_FAILURE() << name << ": no exception";
        } catch (const Orvix::ManagedException& e) {
            EXPECT_EQ(e.TypeName(), "System.InvalidOperationException");
            EXPECT_EQ(e.Message(), "scripted fault in " + name);
        }
        OrvixProbe::ClearFaults();
        // A round may end without using up its scripted outcome, as SetTitle never shows the
        // picker. A leftover would be answered first in a later round and give the last check the
        // wrong count.
        OrvixProbe::ClearScript();
    }
    OrvixProbe::ScriptConfirmGenerated(2);
    dialog.ShowModal(&confirmed, nullptr, &count);
    EXPECT_EQ(count, 2u);
}

// The failed construction throws from the temporary, and a dialog made after the fault is cleared
// works as usual.
TEST_F(DialogTest, ThrowingSelectionConstructorFailsTheConstruction) {
    OrvixProbe::ArmFault("CameraSelectionDialog..ctor");
    EXPECT_THROW(Orvix::CameraSelectionDlg(), Orvix::ManagedException);
    OrvixProbe::ClearFaults();
    Orvix::CameraSelectionDlg later;
    TakeCalls();
    later.SetTitle("ok");
    EXPECT_EQ(TakeCalls(), Calls{"SetTitle(len=2)"});
}

}  // namespace

namespace {

// Reading the selection back: the count first, then the identifiers, without a second picker.
TEST_F(DialogTest, TheLastConfirmedSelectionReadsBackWithoutShowingThePicker) {
    Orvix::CameraSelectionDlg dialog;
    // Starts at 7 so that the 0 expected below must have been written by the call.
    unsigned count = 7;
    dialog.GetSelectedCameraGuids(nullptr, &count);
    EXPECT_EQ(count, 0u) << "nothing was confirmed yet";

    OrvixProbe::ScriptConfirmGenerated(5);
    bool confirmed = false;
    count = 0;
    dialog.ShowModal(&confirmed, nullptr, &count);
    ASSERT_TRUE(confirmed);
    ASSERT_EQ(count, 5u);
    // A later cancel leaves the confirmed selection in place.
    OrvixProbe::ScriptCancel();
    dialog.ShowModal(&confirmed, nullptr, &count);
    ASSERT_FALSE(confirmed);
    // Drops the entries of both picker runs, leaving only the read-back to be compared.
    TakeCalls();

    // The buffer has four entries but count claims three. All 5 are reported, entries 0 to 2 are
    // filled, and the fourth shows that the claimed capacity is respected.
    auto buffer = Buffer(4);
    count = 3;
    dialog.GetSelectedCameraGuids(buffer.data(), &count);
    EXPECT_EQ(count, 5u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_TRUE(IsGenerated(buffer[i], i)) << i;
    }
    EXPECT_TRUE(IsUntouched(buffer[3]));
    EXPECT_EQ(TakeCalls(), Calls{"GetSelectedCameraGuids()"});
}

// The count is required even though the buffer is optional, since it carries both the capacity and
// the result.
TEST_F(DialogTest, ReadingTheSelectionBackNeedsACount) {
    Orvix::CameraSelectionDlg dialog;
    auto buffer = Buffer(1);
    EXPECT_THROW(dialog.GetSelectedCameraGuids(buffer.data(), nullptr), std::invalid_argument);
}

// The host's list reaches the component whole: every camera a line, whatever its texts hold.
TEST_F(DialogTest, TheHostsCameraListReachesTheComponent) {
    Orvix::CameraSelectionDlg dialog;
    OrvixProbe::TakeJournal();
    std::vector<Orvix::CameraInfo> cameras(3);
    cameras[0].guid = Orvix::Camera(1).GetGuid();
    cameras[0].transport = Orvix::Transport::Simulated;
    cameras[1].guid = Orvix::Camera(2).GetGuid();
    cameras[1].transport = Orvix::Transport::GigEVision;
    // The tab here and the line break in the next field would upset a list that used them as plain
    // separators. The journal must still report 3 cameras.
    cameras[1].model = "split\tby a tab";
    cameras[1].reason = "two\nlines";
    cameras[1].state = Orvix::CameraState::OtherSubnet;
    cameras[2].guid = Orvix::Camera(3).GetGuid();
    cameras[2].transport = Orvix::Transport::USB3Vision;
    // The literal is split after \x9c because "b" and "e" are hex digits and would otherwise be
    // taken into the escape.
    cameras[2].vendor =
        "\xc3\x9c"
        "ber";
    dialog.SetCameras(cameras);
    // An empty list is still sent, as SetCameras(0), so a host can clear a list it set earlier.
    dialog.SetCameras({});
    auto journal = OrvixProbe::TakeJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_NE(journal[0].find(" SetCameras(3)"), std::string::npos) << journal[0];
    EXPECT_NE(journal[1].find(" SetCameras(0)"), std::string::npos) << journal[1];

    // A failure while setting the list must reach the host with the component's message, as it
    // does for the other members.
    OrvixProbe::ArmFault("CameraSelectionDialog.SetCameras");
    try {
        dialog.SetCameras(cameras);
        ADD_FAILURE() << "no exception";
    } catch (const Orvix::ManagedException& e) {
        EXPECT_EQ(e.Message(), "scripted fault in CameraSelectionDialog.SetCameras");
    }
    OrvixProbe::ClearFaults();
}

}  // namespace
