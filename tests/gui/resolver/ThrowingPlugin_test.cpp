// A host whose plugin subscribed an AssemblyResolve handler that throws for every name it does
// not know, before the first dialog: the runtime asks that handler first, and its exception ends
// the lookup before the library's handler has its turn. Dialogs must work all the same.
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-config.h>

#include <stdexcept>
#include <string>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

MonoClass* g_plugin = nullptr;

MonoObject* CallPlugin(const char* method) {
    MonoMethod* m = mono_class_get_method_from_name(g_plugin, method, 0);
    MonoObject* raised = nullptr;
    MonoObject* result = mono_runtime_invoke(m, nullptr, nullptr, &raised);
    if (raised != nullptr) {
        throw std::runtime_error(std::string("the plugin's ") + method + " failed");
    }
    return result;
}

TEST(ThrowingPlugin, DialogsWorkWhenAnEarlierSubscriberThrows) {
    Orvix::GigECamera camera;
    Orvix::CameraControlDlg control;
    control.Connect(&camera);
    control.Show();
    EXPECT_TRUE(control.IsVisible());
    Orvix::CameraSelectionDlg selection;
    selection.SetTitle("picked");

    EXPECT_GT(*static_cast<int*>(mono_object_unbox(CallPlugin("get_Asked"))), 0)
        << "the plugin was never asked, so the road under test was not taken";
    for (const char* module : {"OrvixCameraControld_v110", "OrvixManagedd_v110"}) {
        EXPECT_EQ(OrvixProbe::LoadedModulePath(module),
                  OrvixTest::LibraryDirectory() + module + ".dll");
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        mono_config_parse(nullptr);
        MonoDomain* domain = mono_jit_init_version("host", "v4.0.30319");
        // An application base without the component modules, so the runtime's own search misses.
        mono_domain_set_config(domain, "/nonexistent-host-base/", "host.config");
        MonoAssembly* plugin = mono_domain_assembly_open(domain, ORVIX_THROWING_PLUGIN);
        if (plugin == nullptr) {
            return 2;
        }
        g_plugin = mono_class_from_name(mono_assembly_get_image(plugin), "", "ThrowingPlugin");
        CallPlugin("Subscribe");
    }
    return RUN_ALL_TESTS();
}
