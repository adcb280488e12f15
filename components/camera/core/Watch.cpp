// Cameras that come and go: discovery rounds on a thread of the watch's own, compared by
// identifier.
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "OrvixCamera.h"
#include "backends/aravis/UsbAccess.h"

namespace Orvix::Detail {

// Shared by the watch object and its thread, so that a watch destroyed from its own callback
// leaves the thread something to finish with.
struct WatchState {
    std::function<void(const CameraInfo&, CameraEvent)> callback;
    std::chrono::milliseconds period{};
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    // A USB device came or went since the last round began.
    bool usbChanged = false;
    std::thread thread;

    bool Stopping() {
        const std::lock_guard<std::mutex> lock(mutex);
        return stop;
    }

    void Tell(const CameraInfo& info, CameraEvent event) const {
        try {
            callback(info, event);
        } catch (...) {
            // A host's exception has nowhere to go on this thread; the watch carries on.
        }
    }

    void Run() {
        // A USB arrival or departure starts a round at once; without hot-plug support the
        // period alone paces the rounds.
        const std::unique_ptr<Orvix::Detail::Usb::HotPlug> usb =
            Orvix::Detail::Usb::HotPlug::Start([this] {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    usbChanged = true;
                }
                wake.notify_all();
            });
        std::map<std::string, CameraInfo> present;
        bool first = true;
        while (!Stopping()) {
            bool listUsb = usb == nullptr || first;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                listUsb = listUsb || usbChanged;
                usbChanged = false;
            }
            const auto started = std::chrono::steady_clock::now();
            std::map<std::string, CameraInfo> now;
            bool listed = true;
            try {
                for (CameraInfo& info : Orvix::Detail::EnumerateCameras(listUsb)) {
                    std::string key = ToString(info.guid);
                    now.emplace(std::move(key), std::move(info));
                }
            } catch (...) {
                // A failed round says nothing of who left: the next one tells.
                listed = false;
            }
            if (listed) {
                first = false;
                for (const auto& [key, info] : present) {
                    if (now.count(key) == 0 && !Stopping()) {
                        Tell(info, CameraEvent::Departed);
                    }
                }
                for (const auto& [key, info] : now) {
                    if (present.count(key) == 0 && !Stopping()) {
                        Tell(info, CameraEvent::Arrived);
                    }
                }
                present = std::move(now);
            }
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait_until(lock, started + period, [this] { return stop || usbChanged; });
        }
    }
};

}  // namespace Orvix::Detail

namespace Orvix {

CameraWatch::CameraWatch(std::shared_ptr<Detail::WatchState> state) : m_state(std::move(state)) {}

CameraWatch::~CameraWatch() {
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    if (m_state->thread.get_id() == std::this_thread::get_id()) {
        // From the callback: the thread ends by itself once the callback returns.
        m_state->thread.detach();
    } else if (m_state->thread.joinable()) {
        m_state->thread.join();
    }
}

std::unique_ptr<CameraWatch> WatchCameras(
    std::function<void(const CameraInfo&, CameraEvent)> callback,
    std::chrono::milliseconds period) {
    if (!callback) {
        throw std::invalid_argument("WatchCameras needs a callback");
    }
    auto state = std::make_shared<Detail::WatchState>();
    state->callback = std::move(callback);
    state->period = period;
    std::unique_ptr<CameraWatch> watch(new CameraWatch(state));
    // The thread holds the state until it ends, whichever of it and the watch goes first.
    state->thread = std::thread([state] { state->Run(); });
    return watch;
}

}  // namespace Orvix
