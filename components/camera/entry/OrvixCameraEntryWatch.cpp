#include "entry/OrvixCameraEntryWatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "OrvixCamera.h"
#include "entry/EntryCalls.h"

namespace {

using Orvix::Detail::Entry::Guarded;
using Orvix::Detail::Entry::Hand;

std::string Field(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::string Line(const Orvix::CameraInfo& info) {
    return Orvix::ToString(info.guid) + '\t' + std::to_string(static_cast<int>(info.transport)) +
           '\t' + Field(info.vendor) + '\t' + Field(info.model) + '\t' + Field(info.serial) + '\t' +
           Field(info.address) + '\t' + std::to_string(static_cast<int>(info.state)) + '\t' +
           Field(info.reason) + '\t' + Field(info.interfaceName) + '\t' +
           Field(info.interfaceAddress) + '\t' + Field(info.macAddress) + '\t' +
           Field(info.interfaceMask) + '\n';
}

// What a watch reported and nobody has taken yet.
struct Queue {
    std::mutex mutex;
    std::condition_variable added;
    std::deque<std::string> lines;
};

struct Watched {
    std::shared_ptr<Queue> queue;
    std::unique_ptr<Orvix::CameraWatch> watch;
};

using WatchTable = Orvix::Detail::Entry::HandleTable<Watched>;

WatchTable& Watches() {
    static WatchTable watches;
    return watches;
}

}  // namespace

extern "C" {

std::int32_t OrvixCamera_DiscoverStates(char* buffer, std::int32_t bufferSize, std::int32_t* needed,
                                        char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (needed == nullptr) {
            throw std::invalid_argument("null result");
        }
        std::string list;
        for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
            list += Line(info);
        }
        Hand(list, buffer, bufferSize, needed);
    });
}

std::int32_t OrvixCamera_WatchStart(std::int32_t periodMs, std::uint64_t* watch, char* error,
                                    std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (watch == nullptr || periodMs <= 0) {
            throw std::invalid_argument("a watch needs a result and a positive period");
        }
        auto queue = std::make_shared<Queue>();
        Watched watched;
        watched.queue = queue;
        watched.watch = Orvix::WatchCameras(
            [queue](const Orvix::CameraInfo& info, Orvix::CameraEvent event) {
                {
                    const std::lock_guard<std::mutex> lock(queue->mutex);
                    queue->lines.push_back((event == Orvix::CameraEvent::Arrived ? "0\t" : "1\t") +
                                           Line(info));
                }
                queue->added.notify_all();
            },
            std::chrono::milliseconds(periodMs));
        *watch = Watches().Add(std::make_shared<Watched>(std::move(watched)));
    });
}

std::int32_t OrvixCamera_WatchNext(std::uint64_t watch, std::int32_t timeoutMs, char* buffer,
                                   std::int32_t bufferSize, std::int32_t* needed, char* error,
                                   std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (needed == nullptr) {
            throw std::invalid_argument("null result");
        }
        const std::shared_ptr<Watched> watched = Watches().Find(watch);
        if (watched == nullptr) {
            throw std::invalid_argument("no such watch");
        }
        Queue& queue = *watched->queue;
        std::unique_lock<std::mutex> lock(queue.mutex);
        queue.added.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                             [&] { return !queue.lines.empty(); });
        if (queue.lines.empty()) {
            Hand("", buffer, bufferSize, needed);
            return;
        }
        Hand(queue.lines.front(), buffer, bufferSize, needed);
        if (*needed <= bufferSize) {
            queue.lines.pop_front();
        }
    });
}

void OrvixCamera_WatchStop(std::uint64_t watch) {
    // Destroyed here, outside the table's lock: it waits for a round under way.
    const std::shared_ptr<Watched> taken = Watches().Take(watch);
    if (taken != nullptr) {
        taken->watch.reset();
    }
}

std::int32_t OrvixCamera_ForceAddress(const char* interfaceName, const char* interfaceAddress,
                                      const char* mac, const char* address, const char* mask,
                                      const char* gateway, char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        for (const char* text : {interfaceName, interfaceAddress, mac, address, mask, gateway}) {
            if (text == nullptr) {
                throw std::invalid_argument("null text");
            }
        }
        Orvix::CameraInfo camera{};
        camera.transport = Orvix::Transport::GigEVision;
        camera.interfaceName = interfaceName;
        camera.interfaceAddress = interfaceAddress;
        camera.serial = mac;
        Orvix::ForceCameraAddress(camera, mac, address, mask, gateway);
    });
}
}
