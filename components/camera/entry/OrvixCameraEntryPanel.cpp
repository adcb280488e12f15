// Entry points for what the control panel shows of a camera beyond its features.
#include <cstdint>

#include "core/CameraRegistry.h"
#include "entry/EntryCalls.h"
#include "entry/OrvixCameraEntry.h"

extern "C" {

std::int32_t OrvixCamera_BoundTransport(std::uint64_t token, std::int32_t* transport, char* error,
                                        std::int32_t errorSize) {
    return Orvix::Detail::Entry::BoundCallOf(
        token, error, errorSize, [&](const Orvix::Detail::BoundCall& call) {
            if (transport == nullptr) {
                throw Orvix::Detail::Entry::Refused("null result");
            }
            *transport = static_cast<std::int32_t>(call.DeviceTransport());
        });
}
}
