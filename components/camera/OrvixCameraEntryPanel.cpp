// Entry points for what the control panel shows of a camera beyond its features.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "CameraRegistry.h"
#include "OrvixCamera.h"
#include "OrvixCameraEntry.h"

namespace {

// Cuts a long message to errorSize - 1 bytes and ends it with a NUL; `text` must not be null,
// because strlen reads it.
void Report(const char* text, char* error, std::int32_t errorSize) {
    if (error == nullptr || errorSize <= 0) {
        return;
    }
    const std::size_t count = std::min(std::strlen(text), static_cast<std::size_t>(errorSize) - 1);
    std::memcpy(error, text, count);
    error[count] = '\0';
}

}  // namespace

extern "C" {

// Uses -3 for a destroyed camera and -1 for other failures, like the entries that go through
// Bound. `transport` is written only on success.
std::int32_t OrvixCamera_BoundTransport(std::uint64_t token, std::int32_t* transport, char* error,
                                        std::int32_t errorSize) {
    if (transport == nullptr) {
        Report("null result", error, errorSize);
        return -1;
    }
    try {
        // Inside the try, so that an exception from the lookup also becomes a code.
        const Orvix::Detail::BoundCall call(token);
        if (call.camera() == nullptr) {
            Report("the camera object was destroyed", error, errorSize);
            return -3;
        }
        *transport = static_cast<std::int32_t>(call.transport());
        return 0;
    } catch (const std::exception& e) {
        Report(e.what(), error, errorSize);
        return -1;
    }
}
}
