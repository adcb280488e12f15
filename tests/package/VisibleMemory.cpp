// Many IsVisible calls on one control dialog, and what they left on the managed heap after a
// full collection. The component modules that ship keep nothing per call; the tests' variant
// journals every call, which is how this host shows that it can tell the two apart.
// Usage: orvix_visible_memory <calls> at-most|at-least <bytes>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/threads.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "OrvixGUI.h"

namespace {

std::int64_t UsedAfterCollection() {
    mono_thread_attach(mono_get_root_domain());
    mono_gc_collect(mono_gc_max_generation());
    return mono_gc_get_used_size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <calls> at-most|at-least <bytes>\n", argv[0]);
        return 2;
    }
    const long calls = std::strtol(argv[1], nullptr, 10);
    const std::string bound = argv[2];
    const long long limit = std::strtoll(argv[3], nullptr, 10);
    try {
        Orvix::CameraControlDlg dialog;
        // The first call starts the runtime's work for it: compiling, caches.
        bool visible = dialog.IsVisible();
        const std::int64_t before = UsedAfterCollection();
        for (long i = 0; i < calls; ++i) {
            visible = dialog.IsVisible() || visible;
        }
        const std::int64_t kept = UsedAfterCollection() - before;
        std::printf("%ld IsVisible calls (visible=%s) kept %lld bytes on the managed heap\n", calls,
                    visible ? "true" : "false", static_cast<long long>(kept));
        const bool ok = bound == "at-most" ? kept <= limit : kept >= limit;
        if (!ok) {
            std::printf("expected %s %lld bytes\n", bound.c_str(), limit);
        }
        return ok ? 0 : 1;
    } catch (const Orvix::ManagedException& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}
