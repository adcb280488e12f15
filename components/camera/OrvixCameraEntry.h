// C entry points of the camera library for the managed camera module, which holds the address of
// the host's camera object and its kind and calls in here to read and change it.
#pragma once

#include <cstdint>

#include "OrvixExport.h"

extern "C" {

// What the held address points at: the Camera part of a Camera, or the GigECamera part of a
// GigECamera. The managed wrappers bind exactly these parts.
enum OrvixCameraKind : std::int32_t {
    OrvixCameraKindCamera = 0,
    OrvixCameraKindGigECamera = 1,
};

enum OrvixCameraNumber : std::int32_t {
    OrvixCameraExposureTime = 0,
    OrvixCameraExposureTimeMin = 1,
    OrvixCameraExposureTimeMax = 2,
    OrvixCameraGain = 3,
    OrvixCameraGainMin = 4,
    OrvixCameraGainMax = 5,
    OrvixCameraDeviceTemperature = 6,
};

enum OrvixCameraText : std::int32_t {
    OrvixCameraModelName = 0,
    OrvixCameraSerialNumber = 1,
    OrvixCameraUserId = 2,
    OrvixCameraVendorName = 3,
    // GigE cameras only: the current address in dotted form.
    OrvixCameraIpAddress = 4,
};

// Every entry returns 0 on success. Otherwise it returns -1 and, when `error` is not null, writes
// a NUL-terminated message of at most `errorSize` bytes: the camera's own exception text, or why
// the call was refused (null address, unknown kind or feature, too small a buffer).
ORVIX_API std::int32_t OrvixCamera_GetNumber(const void* part, std::int32_t kind,
                                             std::int32_t feature, double* value, char* error,
                                             std::int32_t errorSize);
ORVIX_API std::int32_t OrvixCamera_SetNumber(void* part, std::int32_t kind, std::int32_t feature,
                                             double value, char* error, std::int32_t errorSize);
ORVIX_API std::int32_t OrvixCamera_GetText(const void* part, std::int32_t kind,
                                           std::int32_t feature, char* buffer,
                                           std::int32_t bufferSize, char* error,
                                           std::int32_t errorSize);
// The four words of the camera's identifier.
ORVIX_API std::int32_t OrvixCamera_GetGuid(const void* part, std::int32_t kind,
                                           std::uint32_t* words, char* error,
                                           std::int32_t errorSize);

// Whether the camera has a feature of the interface, by its standard name ("Gain", ...).
ORVIX_API std::int32_t OrvixCamera_HasFeature(const void* part, std::int32_t kind,
                                              const char* feature, std::int32_t* has, char* error,
                                              std::int32_t errorSize);

// Runs discovery (GigE Vision's takes about a second) and writes one line a camera,
// "<identifier>\t<transport>\t<vendor>\t<model>\t<serial>\t<address>\n", NUL-terminated; the
// transport is 0 (simulated), 1 (GigE Vision) or 2 (USB3 Vision), and tabs or line ends in the
// names become spaces. `*needed` gets the bytes of the whole list with its NUL; a buffer too
// small for it gets the lines that fit.
ORVIX_API std::int32_t OrvixCamera_Discover(char* buffer, std::int32_t bufferSize,
                                            std::int32_t* needed, char* error,
                                            std::int32_t errorSize);
}
