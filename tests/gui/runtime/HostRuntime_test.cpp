// A host that runs the component runtime itself: the library uses that runtime and leaves its
// application base alone.
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/mono-config.h>

#include <string>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

// Set in main before the tests run, and compared with the root domain to show that the dialog
// started no other.
MonoDomain* g_hostDomain = nullptr;
// No modules can be found under this base, so the library has to load its own from its own
// directory.
const char* const kHostBase = "/nonexistent-host-base/";

TEST(HostRuntime, TheLibraryUsesTheRunningRuntime) {
    Orvix::Camera camera;
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    dialog.Show();
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_EQ(mono_get_root_domain(), g_hostDomain);
    EXPECT_EQ(OrvixProbe::ApplicationBase(), kHostBase);
    EXPECT_EQ(OrvixProbe::LoadedModulePath("OrvixCameraControld_v110"),
              OrvixTest::LibraryDirectory() + "OrvixCameraControld_v110.dll");
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing runs no test body, so it needs no runtime.
    if (!GTEST_FLAG_GET(list_tests)) {
        mono_config_parse(nullptr);
        g_hostDomain = mono_jit_init_version("host", "v4.0.30319");
        // Needs the domain from the line above, and must precede the first dialog for the test to
        // see whether the base survives.
        mono_domain_set_config(g_hostDomain, kHostBase, "host.config");
    }
    return RUN_ALL_TESTS();
}
