// The control dialog as a host drives it, checked against what reached the component.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <ostream>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "OtherCamera.h"

namespace OrvixTest {
extern bool g_runtimeRanBeforeFirstDialog;
}

namespace {

using OrvixTest::DialogTest;
using OrvixTest::TakeCalls;
using Calls = std::vector<std::string>;

// Writes lower-case hexadecimal without padding, to match the address text in the component's
// journal. Null becomes "0x0", which the Null and NeitherKind dispatch cases rely on.
std::string Hex(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

// Predicts the id of the next control dialog from the number created so far: after 4 creations it
// gives 5. Call it before constructing the dialog, with no other control dialog made in between.
int NextControlDialogId() {
    return OrvixProbe::ComponentCounter("CameraControlDialog", "Created") + 1;
}

TEST(Runtime, IsStartedByTheFirstDialog) {
    EXPECT_FALSE(OrvixTest::g_runtimeRanBeforeFirstDialog);
    EXPECT_TRUE(OrvixProbe::RuntimeRunning());
}

TEST(Runtime, ApplicationBaseIsTheExecutablesDirectory) {
    // The slash is joined by literal concatenation, so the macro must expand to a string literal,
    // and one that has no trailing slash.
    EXPECT_EQ(OrvixProbe::ApplicationBase(), ORVIX_TEST_EXE_DIR "/");
}

// --- Camera-kind dispatch -------------------------------------------------------------------

struct DispatchCase {
    const char* name;
    // Makes the camera (or none), and says which address the wrapper must be bound to.
    std::function<std::shared_ptr<Orvix::CameraBase>(const void*& expectedAddress)> make;
    // Full managed type name that must appear in the Connect entry.
    const char* wrapper;
    friend void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }
};

// Combines the shared dialog fixture with a parameter. The base already is a test fixture, so only
// the parameter interface is added rather than TestWithParam.
class CameraDispatch : public DialogTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(CameraDispatch, WrapsTheCameraByKindAndBindsItsOwnPart) {
    // Filled in by make through its reference parameter, so make has to run before the expectation
    // is built.
    const void* expected = nullptr;
    // The shared_ptr keeps the camera alive until after the dialog is destroyed, since locals go
    // in reverse order. The dialog still refers to the camera at that point and disconnects in its
    // destructor.
    const auto camera = GetParam().make(expected);
    Orvix::CameraControlDlg dialog;
    // Empties the journal of the entry the constructor made, so that the comparison below sees
    // Connect alone.
    TakeCalls();

    dialog.Connect(camera.get());

    EXPECT_EQ(TakeCalls(),
              Calls{std::string("Connect(") + GetParam().wrapper + " " + Hex(expected) + ")"});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CameraDispatch,
    testing::Values(DispatchCase{"GigE",
                                 [](const void*& expected) {
                                     auto camera = std::make_shared<Orvix::GigECamera>(1);
                                     // The address is taken from the derived type before the
                                     // pointer is turned into a CameraBase pointer on return. The
                                     // two differ, as the check below proves, so the library must
                                     // convert back to the concrete kind before binding.
                                     expected = static_cast<Orvix::GigECamera*>(camera.get());
                                     // Handing over the CameraBase address would not match.
                                     EXPECT_NE(expected,
                                               static_cast<Orvix::CameraBase*>(camera.get()));
                                     return camera;
                                 },
                                 "OrvixManaged.ManagedGigECamera"},
                    DispatchCase{"Standard",
                                 [](const void*& expected) {
                                     auto camera = std::make_shared<Orvix::Camera>(2);
                                     expected = static_cast<Orvix::Camera*>(camera.get());
                                     EXPECT_NE(expected,
                                               static_cast<Orvix::CameraBase*>(camera.get()));
                                     return camera;
                                 },
                                 "OrvixManaged.ManagedCamera"},
                    DispatchCase{"Null",
                                 [](const void*& expected) {
                                     // A null camera is not refused: the component still gets a
                                     // Connect call, with a ManagedCamera wrapper bound to 0x0.
                                     expected = nullptr;
                                     return std::shared_ptr<Orvix::CameraBase>();
                                 },
                                 "OrvixManaged.ManagedCamera"},
                    DispatchCase{"NeitherKind",
                                 [](const void*& expected) {
                                     // A camera that is neither Camera nor GigECamera is treated
                                     // like null. The wrapper is a ManagedCamera bound to 0x0, not
                                     // to the object's own address.
                                     expected = nullptr;
                                     return std::make_shared<OrvixTest::OtherCamera>();
                                 },
                                 "OrvixManaged.ManagedCamera"}),
    [](const auto& info) { return std::string(info.param.name); });

// A second Connect replaces the first without a Disconnect entry between them. The cameras are
// declared before the dialog so that they outlive it.
TEST_F(DialogTest, ConnectingTwiceMakesTwoWrappersWithoutDisconnecting) {
    Orvix::Camera first(1);
    Orvix::GigECamera second(2);
    Orvix::CameraControlDlg dialog;
    TakeCalls();
    dialog.Connect(&first);
    dialog.Connect(&second);
    // The parentheses around the braced list are needed: without them the preprocessor would split
    // the macro's arguments at the comma between the two entries.
    EXPECT_EQ(TakeCalls(), (Calls{"Connect(OrvixManaged.ManagedCamera " +
                                      Hex(static_cast<Orvix::Camera*>(&first)) + ")",
                                  "Connect(OrvixManaged.ManagedGigECamera " + Hex(&second) + ")"}));
}

// --- Forwarding: one component call per operation ---------------------------------------------

struct ForwardCase {
    const char* name;
    std::function<void(Orvix::CameraControlDlg&)> call;
    // The one journal entry expected, with the overload's argument types and values.
    const char* reached;
    friend void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.name; }
};

// Each parameter pairs a call on the dialog with the journal entry it must leave, so a new
// forwarding member needs only one more ForwardCase.
class Forwarding : public DialogTest, public testing::WithParamInterface<ForwardCase> {};

// Comparing the whole journal with a one-element list catches a wrong argument as well as an extra
// or missing call.
TEST_P(Forwarding, EachMemberMakesExactlyOneComponentCall) {
    Orvix::CameraControlDlg dialog;
    TakeCalls();
    GetParam().call(dialog);
    EXPECT_EQ(TakeCalls(), Calls{GetParam().reached});
}

// Makes a parent handle from a number. The value is never dereferenced here; it only has to
// survive the trip to the component.
void* Handle(std::uintptr_t value) { return reinterpret_cast<void*>(value); }

// Parent handles arrive as signed 32-bit integers made of their low 32 bits. 0x500000007 loses its
// upper part and becomes 7, 0xFFFFFFFE reads as -2, and 0x1FFFFFFFF becomes -1. The cases above 32
// bits need a 64-bit build to mean anything.
INSTANTIATE_TEST_SUITE_P(
    Members, Forwarding,
    testing::Values(
        ForwardCase{"Show", [](auto& d) { d.Show(); }, "Show()"},
        // A null parent is still the parented call, with 0.
        ForwardCase{"ShowNullParent", [](auto& d) { d.Show(nullptr); }, "Show(int 0)"},
        ForwardCase{"ShowParent", [](auto& d) { d.Show(Handle(0x1234)); }, "Show(int 4660)"},
        ForwardCase{"ShowParentAbove32Bits", [](auto& d) { d.Show(Handle(0x500000007ull)); },
                    "Show(int 7)"},
        ForwardCase{"ShowParentHighBitSet", [](auto& d) { d.Show(Handle(0xFFFFFFFEull)); },
                    "Show(int -2)"},
        ForwardCase{"ShowModal", [](auto& d) { d.ShowModal(); }, "ShowModal()"},
        ForwardCase{"ShowModalNullParent", [](auto& d) { d.ShowModal(nullptr); },
                    "ShowModal(int 0)"},
        ForwardCase{"ShowModalParentAbove32Bits",
                    [](auto& d) { d.ShowModal(Handle(0x1FFFFFFFFull)); }, "ShowModal(int -1)"},
        ForwardCase{"Hide", [](auto& d) { d.Hide(); }, "Hide()"},
        ForwardCase{"Disconnect", [](auto& d) { d.Disconnect(); }, "Disconnect()"},
        ForwardCase{"IsVisible", [](auto& d) { (void)d.IsVisible(); }, "IsVisible()"},
        ForwardCase{"SetTitle", [](auto& d) { d.SetTitle("abc"); }, "SetTitle(len=3)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Goes through both Show overloads, because each must make the component report itself visible,
// and starts with a dialog that was never shown.
TEST_F(DialogTest, IsVisibleReturnsTheComponentsAnswer) {
    Orvix::CameraControlDlg dialog;
    EXPECT_FALSE(dialog.IsVisible());
    dialog.Show();
    EXPECT_TRUE(dialog.IsVisible());
    dialog.Hide();
    EXPECT_FALSE(dialog.IsVisible());
    dialog.Show(Handle(9));
    EXPECT_TRUE(dialog.IsVisible());
}

TEST_F(DialogTest, ComponentStateFollowsTheHostsCalls) {
    Orvix::Camera camera(5);
    // Taken before the dialog exists, as the id is derived from the count of dialogs already
    // created.
    const int id = NextControlDialogId();
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    dialog.SetTitle("Cam");
    dialog.Show(Handle(42));
    // The description gathers the results of three separate calls: the parent from Show, the title
    // from SetTitle, and the wrapper type with its bound address from Connect.
    EXPECT_EQ(
        OrvixProbe::DescribeControlDialog(id),
        "#" + std::to_string(id) +
            " visible=true modal=false parent=42 title=\"Cam\" camera=OrvixManaged.ManagedCamera@" +
            Hex(static_cast<Orvix::Camera*>(&camera)));
}

// --- Titles -----------------------------------------------------------------------------------

struct TitleCase {
    const char* name;
    std::string narrow;
    // The UTF-16 text the component must end up with.
    std::u16string arrives;
    friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
};

// Runs one narrow title per case through SetTitle and compares it both as text and by the length
// in the journal.
class Titles : public DialogTest, public testing::WithParamInterface<TitleCase> {};

// SetTitle widens each byte to the code unit of the same value, with no decoding: byte 0xB5
// arrives as U+00B5. The arriving length therefore equals the number of bytes, and "x" gives
// SetTitle(len=1).
TEST_P(Titles, ArriveWithEveryCodeUnitAndTheirLength) {
    Orvix::CameraControlDlg dialog;
    TakeCalls();
    dialog.SetTitle(GetParam().narrow.c_str());
    EXPECT_EQ(OrvixProbe::LastTitle(), GetParam().arrives);
    EXPECT_EQ(TakeCalls(),
              Calls{"SetTitle(len=" + std::to_string(GetParam().arrives.size()) + ")"});
}

// Starts at 1 because the title is passed as a C string, where a zero byte would end it. The
// result has 255 characters.
std::string AllBytes() {
    std::string text;
    for (int b = 1; b <= 255; ++b) {
        text += static_cast<char>(b);
    }
    return text;
}

// The counterpart of AllBytes: the unit at each position has the same value as the byte there, up
// to U+00FF for the last.
std::u16string AllUnits() {
    std::u16string text;
    for (int b = 1; b <= 255; ++b) {
        text += static_cast<char16_t>(b);
    }
    return text;
}

// The empty title must still reach the component, as SetTitle(len=0). The million-character title
// shows that no fixed buffer cuts the text short.
INSTANTIATE_TEST_SUITE_P(
    Texts, Titles,
    testing::Values(
        TitleCase{"Empty", "", u""}, TitleCase{"OneByte", "x", u"x"},
        TitleCase{"SevenBit", "Camera #1 (GigE): 12.5 ms", u"Camera #1 (GigE): 12.5 ms"},
        TitleCase{"HighBytes", "\x80\xB5 \xFF", u"\u0080\u00B5 \u00FF"},
        TitleCase{"EveryByteValue", AllBytes(), AllUnits()},
        TitleCase{"Megabyte", std::string(1000000, 'T'), std::u16string(1000000, u'T')}),
    [](const auto& info) { return std::string(info.param.name); });

// Each megabyte title is a large allocation; enough of them start collections while the library
// is making the managed string, which must not upset the runtime.
// UTF-8 titles reach the component as the text written, on both dialogs.
TEST_F(DialogTest, Utf8TitlesArriveAsWritten) {
    // The literal is split before the "e" because a hexadecimal escape takes every hex digit that
    // follows, so \x9F and "e" would run together. The final byte 0xFF cannot occur in UTF-8 and
    // must arrive as U+FFFD instead of failing the call.
    const std::string utf8 =
        "Kamera 1 - Gr\xC3\xB6\xC3\x9F"
        "e in \xC2\xB5s \xFF";
    const std::u16string shown = u"Kamera 1 - Gr\u00F6\u00DFe in \u00B5s \uFFFD";
    Orvix::CameraControlDlg control;
    control.SetTitleUtf8(utf8);
    EXPECT_EQ(OrvixProbe::LastTitle(), shown);
    Orvix::CameraSelectionDlg selection;
    selection.SetTitleUtf8("Auswahl \xE2\x80\x93 Kameras");
    EXPECT_EQ(OrvixProbe::LastTitle(), u"Auswahl \u2013 Kameras");
}

TEST_F(DialogTest, ManyLargeTitlesInARow) {
    Orvix::CameraControlDlg dialog;
    std::string title(1000000, 'a');
    for (int i = 0; i < 64; ++i) {
        // Varies the last character so that successive titles differ. The final round has i = 63,
        // and 63 % 26 is 11, so the title that must remain ends in 'l'.
        title.back() = static_cast<char>('a' + i % 26);
        dialog.SetTitle(title.c_str());
    }
    const std::u16string last = OrvixProbe::LastTitle();
    // Asserted first, because back() on an empty string would be undefined.
    ASSERT_EQ(last.size(), title.size());
    EXPECT_EQ(last.back(), static_cast<char16_t>(title.back()));
    EXPECT_EQ(TakeCalls().size(), 64u + 1u);  // the constructor's entry too
}

// The null check comes before anything is sent, so the caller gets a native std::invalid_argument
// rather than a ManagedException, and the journal stays empty.
TEST_F(DialogTest, NullTitleIsRejectedAndNothingIsForwarded) {
    Orvix::CameraControlDlg dialog;
    TakeCalls();
    EXPECT_THROW(dialog.SetTitle(nullptr), std::invalid_argument);
    EXPECT_EQ(TakeCalls(), Calls{});
}

// --- Lifetime ---------------------------------------------------------------------------------

TEST_F(DialogTest, DestroyingAVisibleDialogSendsNothing) {
    auto dialog = std::make_unique<Orvix::CameraControlDlg>();
    dialog->Show();
    TakeCalls();
    dialog.reset();
    EXPECT_EQ(TakeCalls(), Calls{});
}

// A connected dialog lets its camera go before it is destroyed, so that its window never uses
// the camera after the host's dialog object is gone; once disconnected, nothing more is sent.
TEST_F(DialogTest, DestroyingAConnectedDialogDisconnectsItOnly) {
    Orvix::GigECamera camera;
    for (const bool disconnected : {false, true}) {
        SCOPED_TRACE(disconnected ? "disconnected first" : "still connected");
        auto dialog = std::make_unique<Orvix::CameraControlDlg>();
        dialog->Connect(&camera);
        dialog->Show();
        if (disconnected) {
            dialog->Disconnect();
        }
        // Clears the entries for Connect, Show and the optional Disconnect, so that whatever is
        // read next came from the destructor.
        TakeCalls();
        dialog.reset();
        EXPECT_EQ(TakeCalls(), disconnected ? Calls{} : Calls{"Disconnect()"});
    }
}

// Conservative stack scanning may see a stale reference for a while; a few rounds settle it.
bool CollectedAfterCollections(int id) {
    for (int round = 0; round < 20; ++round) {
        OrvixProbe::CollectFully();
        if (OrvixProbe::DescribeControlDialog(id).empty()) {
            return true;
        }
    }
    return false;
}

// The native dialog must keep its component object reachable for the runtime. Collections while
// the dialog lives must not remove the object, and once the dialog is gone they must.
TEST_F(DialogTest, ComponentObjectLivesAsLongAsItsDialog) {
    const int id = NextControlDialogId();
    auto dialog = std::make_unique<Orvix::CameraControlDlg>();
    dialog->SetTitle("kept");
    // Nothing in managed code is used in these rounds, so an object held too weakly would have its
    // chance to vanish here.
    for (int round = 0; round < 3; ++round) {
        OrvixProbe::CollectFully();
    }
    EXPECT_NE(OrvixProbe::DescribeControlDialog(id), "");
    dialog->Show();
    EXPECT_EQ(OrvixTest::CallOf(OrvixProbe::TakeJournal().back()), "Show()");
    EXPECT_TRUE(dialog->IsVisible());

    // Read just before the dialog is destroyed. Objects of earlier dialogs may be finalized in the
    // same collections, so the check below asks for an increase and not for exactly one.
    const int finalizedBefore = OrvixProbe::ComponentCounter("CameraControlDialog", "Finalized");
    dialog.reset();
    EXPECT_TRUE(CollectedAfterCollections(id));
    EXPECT_GT(OrvixProbe::ComponentCounter("CameraControlDialog", "Finalized"), finalizedBefore);
}

// Constructing either kind of dialog adds one subscription and destroying it removes none, so the
// count is still before + 2 after the block ends.
TEST_F(DialogTest, EveryDialogSubscribesTheResolverOnceMoreAndKeepsIt) {
    const int before = OrvixProbe::ResolverSubscriptions();
    {
        Orvix::CameraControlDlg first;
        EXPECT_EQ(OrvixProbe::ResolverSubscriptions(), before + 1);
        Orvix::CameraSelectionDlg second;
        EXPECT_EQ(OrvixProbe::ResolverSubscriptions(), before + 2);
    }
    EXPECT_EQ(OrvixProbe::ResolverSubscriptions(), before + 2);
}

// --- Failures ---------------------------------------------------------------------------------

struct FaultCase {
    // Member name without its class. It is used to arm the fault and also as the test's name, so
    // it must be unique among the cases.
    const char* member;
    std::function<void(Orvix::CameraControlDlg&)> call;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.member; }
};

// Each case names a component member and the dialog call that reaches it. The two must agree, or
// the armed fault would never be raised and the test would report "no exception".
class ControlFaults : public DialogTest, public testing::WithParamInterface<FaultCase> {};

// Runs the same call twice on one dialog. With the fault armed it must throw a ManagedException
// carrying the managed type and message; with the fault cleared it must reach the component again,
// exactly once.
TEST_P(ControlFaults, ReachTheHostWithTypeAndMessageAndLeaveTheDialogUsable) {
    Orvix::Camera camera;
    Orvix::CameraControlDlg dialog;
    const std::string member = std::string("CameraControlDialog.") + GetParam().member;
    OrvixProbe::ArmFault(member);
    try {
        GetParam().call(dialog);
        ADD_FAILURE() << "no exception";
    } catch (const Orvix::ManagedException& e) {
        EXPECT_EQ(e.TypeName(), "System.InvalidOperationException");
        EXPECT_EQ(e.Message(), "scripted fault in " + member);
        // what() joins the two parts, giving "System.InvalidOperationException: scripted fault in
        // CameraControlDialog.Show" for the Show case.
        EXPECT_EQ(std::string(e.what()), e.TypeName() + ": " + e.Message());
    }
    OrvixProbe::ClearFaults();
    // Discards the constructor's entry and anything the failed call left, so that only the
    // repeated call is counted.
    TakeCalls();
    GetParam().call(dialog);
    EXPECT_EQ(TakeCalls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Members, ControlFaults,
    testing::Values(FaultCase{"Connect", [](auto& d) { d.Connect(nullptr); }},
                    FaultCase{"Disconnect", [](auto& d) { d.Disconnect(); }},
                    FaultCase{"Show", [](auto& d) { d.Show(); }},
                    FaultCase{"ShowModal", [](auto& d) { d.ShowModal(Handle(3)); }},
                    FaultCase{"Hide", [](auto& d) { d.Hide(); }},
                    FaultCase{"IsVisible", [](auto& d) { (void)d.IsVisible(); }},
                    FaultCase{"SetTitle", [](auto& d) { d.SetTitle("t"); }}),
    [](const auto& info) { return std::string(info.param.member); });

TEST_F(DialogTest, ThrowingComponentConstructorFailsTheDialogsConstruction) {
    const int subscriptions = OrvixProbe::ResolverSubscriptions();
    // The two dots are intended: .NET names a constructor ".ctor", and the class name is joined to
    // it with another dot.
    OrvixProbe::ArmFault("CameraControlDialog..ctor");
    try {
        Orvix::CameraControlDlg dialog;
        ADD_FAILURE() << "constructed";
    } catch (const Orvix::ManagedException& e) {
        EXPECT_EQ(e.TypeName(), "System.InvalidOperationException");
        EXPECT_EQ(e.Message(), "scripted fault in CameraControlDialog..ctor");
    }
    // The subscription made before the failure stays.
    EXPECT_EQ(OrvixProbe::ResolverSubscriptions(), subscriptions + 1);
    // Must come before the next dialog is made, or its construction could hit the same fault. The
    // later dialog shows that one failed construction does not spoil the runtime for others.
    OrvixProbe::ClearFaults();
    Orvix::CameraControlDlg later;
    later.Show();
    EXPECT_TRUE(later.IsVisible());
}

}  // namespace
