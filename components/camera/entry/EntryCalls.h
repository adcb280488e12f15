// What every call of the camera library's C entry shares: no exception crosses into the
// runtime, failures come back as a status and a message in the caller's buffer, and handles the
// entry gives out name objects in a table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "OrvixCamera.h"
#include "core/CameraRegistry.h"

namespace Orvix::Detail::Entry {

// A refused call, reported like the camera's own failures.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The camera object behind a binding (or the object behind a handle) was destroyed.
struct Gone : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// As much of `text` as fits, always NUL-terminated.
inline void Copy(std::string_view text, char* out, std::int32_t size) {
    if (out == nullptr || size <= 0) {
        return;
    }
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

// A whole text to the caller: `*needed` gets its bytes with the NUL, and it is written only when
// it fits, so that a caller with too small a buffer asks again rather than reads a cut text.
inline void Hand(std::string_view text, char* buffer, std::int32_t bufferSize,
                 std::int32_t* needed) {
    if (needed == nullptr) {
        throw Refused("null result");
    }
    if (text.size() >= static_cast<std::size_t>(INT32_MAX)) {
        throw Refused("the text is too long");
    }
    *needed = static_cast<std::int32_t>(text.size() + 1);
    if (buffer != nullptr && bufferSize >= *needed) {
        Copy(text, buffer, bufferSize);
    }
}

// The statuses of every call: 0 done, -3 gone, -2 lost, -1 any other failure.
template <typename Body>
std::int32_t Guarded(char* error, std::int32_t errorSize, Body body) {
    try {
        body();
        return 0;
    } catch (const Gone& e) {
        Copy(e.what(), error, errorSize);
        return -3;
    } catch (const DeviceLost& e) {
        Copy(e.what(), error, errorSize);
        return -2;
    } catch (const std::exception& e) {
        Copy(e.what(), error, errorSize);
    } catch (...) {
        Copy("unknown failure", error, errorSize);
    }
    return -1;
}

// A call on the camera of a binding, which stays alive for the call; the body gets the binding.
template <typename Body>
std::int32_t BoundCallOf(std::uint64_t token, char* error, std::int32_t errorSize, Body body) {
    return Guarded(error, errorSize, [&] {
        const Detail::BoundCall call(token);
        if (call.HostCamera() == nullptr) {
            throw Gone("the camera object was destroyed");
        }
        body(call);
    });
}

// A call on the camera of a binding; the body gets the camera.
template <typename Body>
std::int32_t Bound(std::uint64_t token, char* error, std::int32_t errorSize, Body body) {
    return BoundCallOf(token, error, errorSize,
                       [&](const Detail::BoundCall& call) { body(*call.HostCamera()); });
}

// Objects by the handles the entry gave out. An object stays alive for a call under way on
// another thread; the one taken out goes when its last user lets go, never under the lock.
template <typename T>
class HandleTable {
  public:
    std::uint64_t Add(std::shared_ptr<T> object) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::uint64_t handle = m_next++;
        m_objects[handle] = std::move(object);
        return handle;
    }
    std::shared_ptr<T> Find(std::uint64_t handle) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_objects.find(handle);
        return found == m_objects.end() ? nullptr : found->second;
    }
    std::shared_ptr<T> Take(std::uint64_t handle) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_objects.find(handle);
        if (found == m_objects.end()) {
            return nullptr;
        }
        std::shared_ptr<T> taken = std::move(found->second);
        m_objects.erase(found);
        return taken;
    }

  private:
    std::mutex m_mutex;
    std::map<std::uint64_t, std::shared_ptr<T>> m_objects;
    std::uint64_t m_next = 1;
};

}  // namespace Orvix::Detail::Entry
