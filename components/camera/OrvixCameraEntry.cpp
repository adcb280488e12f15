#include "OrvixCameraEntry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "OrvixCamera.h"

namespace {

// A refused call, reported like the camera's own failures.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The address is of the part named by `kind`; the cast goes through that part's own type so that
// each conversion to a base adjusts the pointer as the compiler laid the object out.
Orvix::Camera& AsCamera(const void* part, std::int32_t kind) {
    if (part == nullptr) {
        throw Refused("no camera is bound");
    }
    auto* p = const_cast<void*>(part);
    switch (kind) {
        case OrvixCameraKindCamera:
            return *static_cast<Orvix::Camera*>(p);
        case OrvixCameraKindGigECamera:
            return *static_cast<Orvix::GigECamera*>(p);
        default:
            throw Refused("unknown camera kind " + std::to_string(kind));
    }
}

Orvix::CameraBase& Base(const void* part, std::int32_t kind) { return AsCamera(part, kind); }

Orvix::GevInterface& Gev(const void* part, std::int32_t kind) {
    if (part != nullptr && kind == OrvixCameraKindGigECamera) {
        return *static_cast<Orvix::GigECamera*>(const_cast<void*>(part));
    }
    AsCamera(part, kind);
    throw Refused("not a GigE camera");
}

void Copy(const std::string& text, char* out, std::int32_t size) {
    if (out == nullptr || size <= 0) {
        return;
    }
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

// No exception may cross the C boundary into the runtime.
template <typename Body>
std::int32_t Guarded(char* error, std::int32_t errorSize, Body body) {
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

// One field of a discovery line: its separators would split it.
std::string Field(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::string Dotted(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xffu,
                  (address >> 8) & 0xffu, address & 0xffu);
    return text;
}

}  // namespace

extern "C" {

std::int32_t OrvixCamera_GetNumber(const void* part, std::int32_t kind, std::int32_t feature,
                                   double* value, char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        const Orvix::CameraBase& camera = Base(part, kind);
        if (value == nullptr) {
            throw Refused("null result");
        }
        switch (feature) {
            case OrvixCameraExposureTime:
                *value = camera.GetExposureTime();
                break;
            case OrvixCameraExposureTimeMin:
                *value = camera.GetExposureTimeMin();
                break;
            case OrvixCameraExposureTimeMax:
                *value = camera.GetExposureTimeMax();
                break;
            case OrvixCameraGain:
                *value = camera.GetGain();
                break;
            case OrvixCameraGainMin:
                *value = camera.GetGainMin();
                break;
            case OrvixCameraGainMax:
                *value = camera.GetGainMax();
                break;
            case OrvixCameraDeviceTemperature:
                *value = camera.GetDeviceTemperature();
                break;
            default:
                throw Refused("unknown number feature " + std::to_string(feature));
        }
    });
}

std::int32_t OrvixCamera_SetNumber(void* part, std::int32_t kind, std::int32_t feature,
                                   double value, char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        Orvix::CameraBase& camera = Base(part, kind);
        switch (feature) {
            case OrvixCameraExposureTime:
                camera.SetExposureTime(value);
                break;
            case OrvixCameraGain:
                camera.SetGain(value);
                break;
            default:
                throw Refused("number feature " + std::to_string(feature) + " cannot be set");
        }
    });
}

std::int32_t OrvixCamera_GetText(const void* part, std::int32_t kind, std::int32_t feature,
                                 char* buffer, std::int32_t bufferSize, char* error,
                                 std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        std::string text;
        switch (feature) {
            case OrvixCameraModelName:
                text = Base(part, kind).GetDeviceModelName();
                break;
            case OrvixCameraSerialNumber:
                text = Base(part, kind).GetDeviceSerialNumber();
                break;
            case OrvixCameraUserId:
                text = Base(part, kind).GetDeviceUserID();
                break;
            case OrvixCameraVendorName:
                text = AsCamera(part, kind).DeviceVendorName();
                break;
            case OrvixCameraIpAddress:
                text = Dotted(Gev(part, kind).GetGevCurrentIPAddress());
                break;
            default:
                throw Refused("unknown text feature " + std::to_string(feature));
        }
        if (buffer == nullptr || bufferSize <= 0 ||
            text.size() >= static_cast<std::size_t>(bufferSize)) {
            throw Refused("the buffer cannot hold " + std::to_string(text.size() + 1) + " bytes");
        }
        Copy(text, buffer, bufferSize);
    });
}

std::int32_t OrvixCamera_GetGuid(const void* part, std::int32_t kind, std::uint32_t* words,
                                 char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        const Orvix::ZetGuid guid = Base(part, kind).GetGuid();
        if (words == nullptr) {
            throw Refused("null result");
        }
        std::memcpy(words, guid.value, sizeof guid.value);
    });
}

std::int32_t OrvixCamera_HasFeature(const void* part, std::int32_t kind, const char* feature,
                                    std::int32_t* has, char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        const Orvix::Camera& camera = AsCamera(part, kind);
        if (feature == nullptr || has == nullptr) {
            throw Refused("null feature or result");
        }
        *has = camera.HasFeature(feature) ? 1 : 0;
    });
}

std::int32_t OrvixCamera_Discover(char* buffer, std::int32_t bufferSize, std::int32_t* needed,
                                  char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (needed == nullptr) {
            throw Refused("null result");
        }
        std::string list;
        std::size_t fits = 0;
        for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
            list += Orvix::ToString(info.guid) + '\t' +
                    std::to_string(static_cast<int>(info.transport)) + '\t' + Field(info.vendor) +
                    '\t' + Field(info.model) + '\t' + Field(info.serial) + '\t' +
                    Field(info.address) + '\n';
            if (bufferSize > 0 && list.size() < static_cast<std::size_t>(bufferSize)) {
                fits = list.size();
            }
        }
        *needed = static_cast<std::int32_t>(list.size() + 1);
        Copy(list.substr(0, fits), buffer, bufferSize);
    });
}
}
