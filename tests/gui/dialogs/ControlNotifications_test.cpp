// The control dialogs' callbacks beside their records: which one a notification reaches, and
// dropping them while one runs, on its own thread or another.
#include "dialogs/ControlNotifications.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace N = Orvix::Dialogs;

// Stand-ins for dialog objects: the table only compares their addresses.
const Orvix::CameraControlDlg* Dialog(int n) {
    static char slots[8];
    return reinterpret_cast<const Orvix::CameraControlDlg*>(&slots[n]);
}

TEST(ControlNotifications, EachKindReachesItsCallbackOfItsDialog) {
    std::string heard;
    const std::int64_t a = N::SetClosedCallback(Dialog(0), [&] { heard += "a closed;"; });
    ASSERT_NE(a, 0);
    EXPECT_EQ(N::SetSettingChangedCallback(Dialog(0),
                                           [&](std::string_view f, std::string_view v) {
                                               heard += "a " + std::string(f) + "=" +
                                                        std::string(v) + ";";
                                           }),
              0)
        << "a dialog's second callback needs no new key";
    const std::int64_t b = N::SetClosedCallback(Dialog(1), [&] { heard += "b closed;"; });
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);

    struct Case {
        std::int64_t key;
        std::int32_t kind;
        const char* feature;
        const char* value;
    };
    const Case cases[] = {
        {a, 1, "", ""},           {a, 2, "Gain", "3.5"},
        {b, 1, "", ""},           {b, 2, "Gain", "1"},  // b has no setting callback
        {a, 3, "", ""},                                 // no such kind
        {a + b + 100, 1, "", ""},                       // no such dialog
        {a, 2, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        N::DeliverNotification(c.key, c.kind, c.feature, c.value);
    }
    EXPECT_EQ(heard, "a closed;a Gain=3.5;b closed;a =;");

    // An empty callback clears it; dropped, the dialog hears nothing.
    N::SetClosedCallback(Dialog(0), nullptr);
    N::DeliverNotification(a, 1, "", "");
    N::DropCallbacks(Dialog(0));
    N::DropCallbacks(Dialog(1));
    N::DeliverNotification(a, 2, "Gain", "1");
    N::DeliverNotification(b, 1, "", "");
    EXPECT_EQ(heard, "a closed;a Gain=3.5;b closed;a =;");
}

TEST(ControlNotifications, AThrowingCallbackStaysOnItsSide) {
    const std::int64_t key =
        N::SetClosedCallback(Dialog(2), [] { throw std::runtime_error("host's"); });
    EXPECT_NO_THROW(N::DeliverNotification(key, 1, "", ""));
    N::DropCallbacks(Dialog(2));
}

// A callback that destroys its own dialog: dropping does not wait for itself.
TEST(ControlNotifications, DroppingFromInsideTheCallbackReturns) {
    int calls = 0;
    const std::int64_t key = N::SetClosedCallback(Dialog(3), [&] {
        ++calls;
        N::DropCallbacks(Dialog(3));
    });
    std::thread notifier([key] { N::DeliverNotification(key, 1, "", ""); });
    notifier.join();
    N::DeliverNotification(key, 1, "", "");
    EXPECT_EQ(calls, 1);
}

// Dropped on another thread while a callback runs: the drop returns only after it, so the host
// may free what the callback uses.
TEST(ControlNotifications, DroppingElsewhereWaitsForACallbackUnderWay) {
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    const std::int64_t key = N::SetClosedCallback(Dialog(4), [&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    std::thread notifier([key] { N::DeliverNotification(key, 1, "", ""); });
    while (!inside) {
        std::this_thread::yield();
    }
    N::DropCallbacks(Dialog(4));
    EXPECT_TRUE(finished);
    notifier.join();
}

}  // namespace
