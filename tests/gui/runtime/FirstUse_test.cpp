// Several host threads construct the process's first dialogs at the same moment: the runtime
// starts once, and every thread gets a working dialog.
#include <atomic>
#include <thread>
#include <vector>

#include "DialogTesting.h"
#include "OrvixGUI.h"

namespace {

TEST(FirstUse, ConcurrentFirstConstructionsStartTheRuntimeOnce) {
    ASSERT_FALSE(OrvixProbe::RuntimeRunning());
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> visible{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            Orvix::CameraControlDlg dialog;
            dialog.Show();
            visible += dialog.IsVisible() ? 1 : 0;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(visible.load(), kThreads);
    EXPECT_EQ(OrvixProbe::ResolverSubscriptions(), kThreads);
    EXPECT_EQ(OrvixProbe::ComponentCounter("CameraControlDialog", "Created"), kThreads);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
