// When the runtime's own search finds the component modules (here: copies beside the executable,
// in the application base), they come from there and the handler loads nothing.
#include <string>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

TEST(AppBaseRoad, ModulesInTheApplicationBaseAreLoadedFromThere) {
    Orvix::GigECamera camera;
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    const std::string appBase = ORVIX_TEST_EXE_DIR "/";
    ASSERT_EQ(OrvixProbe::ApplicationBase(), appBase);
    EXPECT_EQ(OrvixProbe::LoadedModulePath("OrvixCameraControld_v110"),
              appBase + "OrvixCameraControld_v110.dll");
    EXPECT_EQ(OrvixProbe::LoadedModulePath("OrvixManagedd_v110"),
              appBase + "OrvixManagedd_v110.dll");
}

}  // namespace
