// SetPlacement and the notification callbacks as they reach the control dialog's component,
// without a window.
#include <stdexcept>
#include <string>
#include <vector>

#include "DialogTesting.h"
#include "OrvixGUI.h"

namespace {

using OrvixTest::DialogTest;
using OrvixTest::TakeCalls;
using Calls = std::vector<std::string>;

TEST_F(DialogTest, PlacementReachesTheComponentAndBadOnesDoNot) {
    Orvix::CameraControlDlg dialog;
    TakeCalls();
    dialog.SetPlacement(-20, 30, 800, 600);
    EXPECT_EQ(TakeCalls(), Calls{"SetPlacement(int -20, int 30, int 800, int 600)"});

    struct Bad {
        int x, y, width, height;
    };
    for (const Bad& b : {Bad{0, 0, 0, 600}, Bad{0, 0, 800, -5}, Bad{32768, 0, 800, 600},
                         Bad{0, -32768, 800, 600}, Bad{0, 0, 32768, 600}}) {
        EXPECT_THROW(dialog.SetPlacement(b.x, b.y, b.width, b.height), std::invalid_argument);
    }
    EXPECT_EQ(TakeCalls(), Calls{});
}

// The component is told where to call once per dialog, whatever is registered after.
TEST_F(DialogTest, TheFirstCallbackHooksTheComponentOnce) {
    Orvix::CameraControlDlg dialog;
    TakeCalls();
    dialog.OnClosed([] {});
    const Calls first = TakeCalls();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rfind("SetNotifier(", 0), 0u) << first[0];
    dialog.OnSettingChanged([](std::string_view, std::string_view) {});
    dialog.OnClosed(nullptr);
    EXPECT_EQ(TakeCalls(), Calls{});
}

// A failed hook leaves no callbacks behind: the next registration tries again.
TEST_F(DialogTest, AFailedHookIsTriedAgain) {
    Orvix::CameraControlDlg dialog;
    OrvixProbe::ArmFault("CameraControlDialog.SetNotifier");
    EXPECT_THROW(dialog.OnClosed([] {}), Orvix::ManagedException);
    OrvixProbe::ClearFaults();
    TakeCalls();
    dialog.OnSettingChanged([](std::string_view, std::string_view) {});
    EXPECT_EQ(TakeCalls().size(), 1u);
}

// Dialogs with callbacks come and go; each destructor drops its own.
TEST_F(DialogTest, DialogsWithCallbacksAreDestroyedCleanly) {
    int calls = 0;
    for (int i = 0; i < 20; ++i) {
        Orvix::CameraControlDlg dialog;
        dialog.OnClosed([&calls] { ++calls; });
        dialog.OnSettingChanged([&calls](std::string_view, std::string_view) { ++calls; });
    }
    EXPECT_EQ(calls, 0);
}

}  // namespace
