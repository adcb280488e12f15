// The dialog tests share one runtime per process, started by the library on the first dialog
// construction. This main makes sure that happens before the probe is first used, and records
// that nothing was running before.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ComponentProbe.h"
#include "OrvixGUI.h"

namespace OrvixTest {
bool g_runtimeRanBeforeFirstDialog = true;
}

#ifdef ORVIX_TEST_QUICK_EXIT
namespace {
// Ends the process at once, output flushed. The runtime is never shut down, and its window and
// finalizer threads run on while exit handlers and static destructors tear down what they use; a
// fault there (or an abort) would go to the runtime's crash reporter, which can wait for ever.
[[noreturn]] void EndNow(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
}  // namespace
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef ORVIX_TEST_QUICK_EXIT
    // A test that fails with a host thread still joinable (a modal window left open) ends here.
    std::set_terminate([] {
        std::fputs("terminate called", stderr);
        if (const std::exception_ptr thrown = std::current_exception()) {
            try {
                std::rethrow_exception(thrown);
            } catch (const std::exception& e) {
                std::fprintf(stderr, " after %s", e.what());
            } catch (...) {
            }
        }
        std::fputs(": ending the test process\n", stderr);
        EndNow(EXIT_FAILURE);
    });
#endif
    if (!GTEST_FLAG_GET(list_tests)) {
        OrvixTest::g_runtimeRanBeforeFirstDialog = OrvixProbe::RuntimeRunning();
        Orvix::CameraControlDlg first;
    }
    const int status = RUN_ALL_TESTS();
#ifdef ORVIX_TEST_QUICK_EXIT
    EndNow(status);
#endif
    return status;
}
