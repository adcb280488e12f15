// The dialog tests share one runtime per process, started by the library on the first dialog
// construction. This main makes sure that happens before the probe is first used, and records
// that nothing was running before.
#include <gtest/gtest.h>

#include "ComponentProbe.h"
#include "OrvixGUI.h"

namespace OrvixTest {
bool g_runtimeRanBeforeFirstDialog = true;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        OrvixTest::g_runtimeRanBeforeFirstDialog = OrvixProbe::RuntimeRunning();
        Orvix::CameraControlDlg first;
    }
    return RUN_ALL_TESTS();
}
