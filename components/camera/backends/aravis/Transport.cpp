#include "backends/aravis/Transport.h"

#include <arv.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "OrvixCamera.h"

namespace Orvix::Detail {
namespace {

thread_local int t_callDepth = 0;

struct Messages {
    std::atomic<bool> shown{false};
    // Aravis's own debug output is configured by ARV_DEBUG; a host that set it asked for it.
    bool hostConfiguredAravis = false;
    std::mutex mutex;
    int activeCalls = 0;
    guint handler = 0;
};

Messages& State() {
    static Messages messages;
    return messages;
}

// Aravis writes its own debug lines straight to stderr at the levels set here.
void ApplyAravisLevels(bool shown) {
    if (!State().hostConfiguredAravis) {
        arv_debug_enable(shown ? "all:1" : "all:0");
    }
}

void Handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (t_callDepth > 0 && !State().shown.load(std::memory_order_relaxed)) {
        return;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

std::mutex& SystemMutex() {
    static std::mutex mutex;
    return mutex;
}

void PrepareTransport() {
    static std::once_flag once;
    std::call_once(once, [] {
        Messages& state = State();
        const char* setting = std::getenv("ORVIX_CAMERA_MESSAGES");
        if (setting != nullptr && std::strcmp(setting, "1") == 0) {
            state.shown = true;
        }
        state.hostConfiguredAravis = std::getenv("ARV_DEBUG") != nullptr;
        ApplyAravisLevels(state.shown);
    });
}

// Aravis logs to GLib's default domain, which the host may use too. The handler is there only
// while some thread is inside an Aravis call of this library, so the host's own arrangement
// holds the rest of the time.
TransportCall::TransportCall() {
    if (t_callDepth++ > 0) {
        return;
    }
    Messages& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.activeCalls++ == 0) {
        state.handler = g_log_set_handler(
            nullptr,
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
            Handler, nullptr);
    }
}

TransportCall::~TransportCall() {
    if (--t_callDepth > 0) {
        return;
    }
    Messages& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (--state.activeCalls == 0) {
        g_log_remove_handler(nullptr, state.handler);
    }
}

}  // namespace Orvix::Detail

void Orvix::ShowTransportMessages(bool show) {
    Orvix::Detail::PrepareTransport();
    Orvix::Detail::State().shown = show;
    Orvix::Detail::ApplyAravisLevels(show);
}
