// A host with no display that has not opted in to the console picker: showing either dialog
// raises InvalidOperationException saying why, nothing claims to be visible, and the library
// reads and writes nothing of the host's terminal. A scripted answer still answers.
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

void ExpectNoDisplay(const std::function<void()>& show) {
    try {
        show();
        ADD_FAILURE() << "shown without a display";
    } catch (const Orvix::ManagedException& e) {
        EXPECT_EQ(e.TypeName(), "System.InvalidOperationException");
        EXPECT_NE(e.Message().find("there is no display"), std::string::npos) << e.Message();
    }
}

class NoDisplay : public OrvixTest::DialogTest {};

TEST_F(NoDisplay, ShowingTheControlDialogSaysThereIsNoDisplay) {
    Orvix::Camera camera;
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    const std::vector<std::function<void()>> shows = {
        [&] { dialog.Show(); },
        [&] { dialog.Show(reinterpret_cast<void*>(0x42)); },
        [&] { dialog.ShowModal(); },
        [&] { dialog.ShowModal(reinterpret_cast<void*>(0x42)); },
    };
    for (const auto& show : shows) {
        ExpectNoDisplay(show);
        EXPECT_FALSE(dialog.IsVisible());
    }
}

TEST_F(NoDisplay, ThePickerSaysThereIsNoDisplayUnlessAScriptAnswers) {
    Orvix::CameraSelectionDlg dialog;
    bool confirmed = true;
    unsigned count = 3;
    ExpectNoDisplay([&] { dialog.ShowModal(&confirmed, nullptr, &count); });
    EXPECT_TRUE(confirmed) << "the flag is written only when the picker answers";
    EXPECT_EQ(count, 3u);

    OrvixProbe::ScriptConfirmGenerated(2);
    dialog.ShowModal(&confirmed, nullptr, &count);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(count, 2u);
}

}  // namespace
