/*
 * Lists cameras with their state, lets a C caller poll for cameras that come and go, and sets a
 * camera's address. OrvixCamera_WatchStart installs a callback that turns events into text lines
 * on a queue, OrvixCamera_WatchNext waits on that queue and hands the lines out oldest first, and
 * OrvixCamera_WatchStop ends the watch. The callback and the table entry share ownership of the
 * queue, so neither can outlive it. The table's lock is separate from the queues' locks, so
 * waiting on one watch does not block calls on another.
 */
#include "OrvixCameraEntryWatch.h"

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

namespace {

void Copy(const std::string& text, char* out, std::int32_t size) {
    if (out == nullptr || size <= 0) {
        return;
    }
    // The size is positive here, so the subtraction cannot wrap; the byte it leaves is for the
    // NUL.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

// No exception may cross the C boundary into the runtime.
template <typename Body>
std::int32_t Guarded(char* error, std::int32_t errorSize, Body body) {
    // Whatever is thrown ends as -1; the message is all that tells failures apart here.
    try {
        body();
        return 0;
    } catch (const std::exception& e) {
        Copy(e.what(), error, errorSize);
    } catch (...) {
        Copy("unknown failure", error, errorSize);
    }
    return -1;
}

std::string Field(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// Twelve tab-separated columns, of which the first six match a line of OrvixCamera_Discover.
// Readers go by position, so the order is part of the format; an empty field still keeps its tab.
std::string Line(const Orvix::CameraInfo& info) {
    return Orvix::ToString(info.guid) + '\t' + std::to_string(static_cast<int>(info.transport)) +
           '\t' + Field(info.vendor) + '\t' + Field(info.model) + '\t' + Field(info.serial) + '\t' +
           Field(info.address) + '\t' + std::to_string(static_cast<int>(info.state)) + '\t' +
           Field(info.reason) + '\t' + Field(info.interfaceName) + '\t' +
           Field(info.interfaceAddress) + '\t' + Field(info.macAddress) + '\t' +
           Field(info.interfaceMask) + '\n';
}

// Writes `text` when it fits, and says how much room it needs either way.
void Answer(const std::string& text, char* buffer, std::int32_t bufferSize, std::int32_t* needed) {
    *needed = static_cast<std::int32_t>(text.size() + 1);
    // All or nothing: a text of 10 bytes needs 11, and with a bufferSize of 10 only `needed` is
    // written.
    if (bufferSize > 0 && text.size() < static_cast<std::size_t>(bufferSize)) {
        Copy(text, buffer, bufferSize);
    }
}

// What a watch reported and nobody has taken yet.
struct Queue {
    // Guards `lines`, which the watch's callback fills and OrvixCamera_WatchNext empties.
    std::mutex mutex;
    std::condition_variable added;
    std::deque<std::string> lines;
};

// Members are destroyed in reverse order, so the watch goes before this reference to the queue.
struct Watched {
    std::shared_ptr<Queue> queue;
    std::unique_ptr<Orvix::CameraWatch> watch;
};

// Maps handles to watches. Entries are handed out as shared_ptr, so one taken out of the table
// stays valid for a call that has already found it.
class WatchTable {
  public:
    std::uint64_t Add(Watched watched) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::uint64_t handle = m_next++;
        m_watches[handle] = std::make_shared<Watched>(std::move(watched));
        return handle;
    }
    std::shared_ptr<Watched> Find(std::uint64_t handle) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_watches.find(handle);
        return found == m_watches.end() ? nullptr : found->second;
    }
    // Removes the entry but leaves its destruction to the caller, after the lock is released. A
    // second Take of the same handle gets null.
    std::shared_ptr<Watched> Take(std::uint64_t handle) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_watches.find(handle);
        if (found == m_watches.end()) {
            return nullptr;
        }
        std::shared_ptr<Watched> taken = std::move(found->second);
        m_watches.erase(found);
        return taken;
    }

  private:
    std::mutex m_mutex;
    std::map<std::uint64_t, std::shared_ptr<Watched>> m_watches;
    std::uint64_t m_next = 1;
};

WatchTable& Watches() {
    static WatchTable watches;
    return watches;
}

}  // namespace

extern "C" {

// Each call runs the enumeration anew, so after asking for the size the list may have grown; a
// caller should be ready to repeat with a larger buffer.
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
        Answer(list, buffer, bufferSize, needed);
    });
}

std::int32_t OrvixCamera_WatchStart(std::int32_t periodMs, std::uint64_t* watch, char* error,
                                    std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (watch == nullptr || periodMs <= 0) {
            throw std::invalid_argument("a watch needs a result and a positive period");
        }
        // Made before the watch because the callback captures it. Events that arrive before the
        // handle is returned simply wait here.
        auto queue = std::make_shared<Queue>();
        Watched watched;
        watched.queue = queue;
        watched.watch = Orvix::WatchCameras(
            [queue](const Orvix::CameraInfo& info, Orvix::CameraEvent event) {
                {
                    const std::lock_guard<std::mutex> lock(queue->mutex);
                    // The leading column is 0 for an arrival and 1 for any other event; the
                    // columns of Line follow.
                    queue->lines.push_back((event == Orvix::CameraEvent::Arrived ? "0\t" : "1\t") +
                                           Line(info));
                }
                // Notified after the lock is released, so a woken reader does not run straight
                // into a held mutex.
                queue->added.notify_all();
            },
            std::chrono::milliseconds(periodMs));
        *watch = Watches().Add(std::move(watched));
    });
}

std::int32_t OrvixCamera_WatchNext(std::uint64_t watch, std::int32_t timeoutMs, char* buffer,
                                   std::int32_t bufferSize, std::int32_t* needed, char* error,
                                   std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (needed == nullptr) {
            throw std::invalid_argument("null result");
        }
        // This reference keeps the queue valid if OrvixCamera_WatchStop removes the entry during
        // the wait.
        const std::shared_ptr<Watched> watched = Watches().Find(watch);
        if (watched == nullptr) {
            throw std::invalid_argument("no such watch");
        }
        Queue& queue = *watched->queue;
        std::unique_lock<std::mutex> lock(queue.mutex);
        // The predicate returns at once for lines already queued and ignores spurious wakeups. A
        // negative timeout counts as 0, which makes the call a plain poll.
        queue.added.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                             [&] { return !queue.lines.empty(); });
        // Running out of time is not a failure: the result is 0 and the answer holds no line.
        if (queue.lines.empty()) {
            Answer("", buffer, bufferSize, needed);
            return;
        }
        Answer(queue.lines.front(), buffer, bufferSize, needed);
        // A line leaves the queue only once it has been delivered. One that did not fit stays at
        // the front, so the caller can retry with `needed` bytes.
        if (*needed <= bufferSize) {
            queue.lines.pop_front();
        }
    });
}

void OrvixCamera_WatchStop(std::uint64_t watch) {
    // Destroyed here, outside the table's lock: it waits for a round under way.
    const std::shared_ptr<Watched> taken = Watches().Take(watch);
    if (taken != nullptr) {
        // Reset explicitly, because an OrvixCamera_WatchNext still waiting may share the entry and
        // would otherwise keep the watch running. That call uses only the queue, which remains.
        taken->watch.reset();
    }
}

std::int32_t OrvixCamera_ForceAddress(const char* interfaceName, const char* interfaceAddress,
                                      const char* mac, const char* address, const char* mask,
                                      const char* gateway, char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        // Checked up front because making a std::string from a null pointer is undefined
        // behaviour.
        for (const char* text : {interfaceName, interfaceAddress, mac, address, mask, gateway}) {
            if (text == nullptr) {
                throw std::invalid_argument("null text");
            }
        }
        Orvix::CameraInfo camera{};
        camera.transport = Orvix::Transport::GigEVision;
        camera.interfaceName = interfaceName;
        camera.interfaceAddress = interfaceAddress;
        // The MAC address serves as the serial too; fields not set here keep their initial values.
        camera.serial = mac;
        Orvix::ForceCameraAddress(camera, mac, address, mask, gateway);
    });
}
}
