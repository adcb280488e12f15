// C entry points for the managed picker: discovery with each camera's state, a watch read by
// polling (the watch's thread never calls into the runtime), and FORCEIP.
#pragma once

#include <cstdint>

#include "entry/OrvixCameraEntryExport.h"

extern "C" {

// Each returns 0 on success and -1 on failure, writing the reason, NUL-terminated, to `error`
// (at most `errorSize` bytes). Lines are UTF-8, "\n"-terminated, of tab-separated fields in which
// tabs and line ends of the texts have become spaces:
//   <identifier> <transport> <vendor> <model> <serial> <address> <state> <reason>
//   <interface name> <interface address> <MAC address> <interface mask>
// with the transport 0 (simulated), 1 (GigE Vision), 2 (USB3 Vision) and the state as
// Orvix::CameraState counts it (0 Available ... 4 NoAccess). `*needed` gets the bytes of the
// whole text with its NUL; the text is written only when it fits.

// Runs discovery (about a second) and writes one line a camera.
ORVIX_ENTRY_API std::int32_t OrvixCamera_DiscoverStates(char* buffer, std::int32_t bufferSize,
                                                        std::int32_t* needed, char* error,
                                                        std::int32_t errorSize);

// Starts Orvix::WatchCameras with that period; its reports queue up for OrvixCamera_WatchNext.
ORVIX_ENTRY_API std::int32_t OrvixCamera_WatchStart(std::int32_t periodMs, std::uint64_t* watch,
                                                    char* error, std::int32_t errorSize);
// Waits at most `timeoutMs` for the oldest report not yet taken and writes it as one line, led by
// "0\t" (arrived) or "1\t" (departed); an empty text when none came. A report too long for the
// buffer stays queued. An unknown watch fails.
ORVIX_ENTRY_API std::int32_t OrvixCamera_WatchNext(std::uint64_t watch, std::int32_t timeoutMs,
                                                   char* buffer, std::int32_t bufferSize,
                                                   std::int32_t* needed, char* error,
                                                   std::int32_t errorSize);
// Stops the watch, waiting for a round under way (about a second): call it off a window's thread.
ORVIX_ENTRY_API void OrvixCamera_WatchStop(std::uint64_t watch);

// Orvix::ForceCameraAddress for the GigE Vision device of `mac` that the interface of that name
// and address found.
ORVIX_ENTRY_API std::int32_t OrvixCamera_ForceAddress(const char* interfaceName,
                                                      const char* interfaceAddress, const char* mac,
                                                      const char* address, const char* mask,
                                                      const char* gateway, char* error,
                                                      std::int32_t errorSize);
}
