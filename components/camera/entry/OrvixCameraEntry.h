// C entry points of the camera library for the managed camera module, which binds the address of
// the host's camera object and its kind to a token and calls in here through it to read and
// change the camera.
#pragma once

#include <cstdint>

#include "entry/OrvixCameraEntryExport.h"

extern "C" {

// What the held address points at: the Camera part of a Camera, or the GigECamera part of a
// GigECamera. The managed wrappers bind exactly these parts.
enum OrvixCameraKind : std::int32_t {
    OrvixCameraKindCamera = 0,
    OrvixCameraKindGigECamera = 1,
};

// Every entry returns 0 on success. Otherwise it returns -1 (-2 when the device is lost, -3 when
// the camera is gone) and, when `error` is not null, writes a NUL-terminated message of at most
// `errorSize` bytes: the camera's own exception text, or why the call was refused (unknown kind
// or feature, a null result).

// Calls through a binding. A binding names one camera object: once that object is destroyed,
// its calls return -3 at once, and destroying it waits for calls under way to end, so a binding
// is never a dangling address. Every call returns 0 on success, -1 on failure, -2 when the device
// is lost and -3 when the camera is gone (or the binding unknown), writing the reason to `error`.

// Binds the camera object at that address (the part named by `kind`); `*token` is 0 and -3 is
// returned when no live camera is there.
ORVIX_ENTRY_API std::int32_t OrvixCamera_Bind(const void* part, std::int32_t kind,
                                              std::uint64_t* token, char* error,
                                              std::int32_t errorSize);
ORVIX_ENTRY_API void OrvixCamera_Unbind(std::uint64_t token);
// 1 for a GigECamera, 0 for another Camera.
ORVIX_ENTRY_API std::int32_t OrvixCamera_BoundKind(std::uint64_t token, std::int32_t* kind,
                                                   char* error, std::int32_t errorSize);

// Features of the interface by their standard names (the camera library's feature table), with
// the camera's own checks, and the camera's readings beside them: the numbers "IsOpen",
// "IsAcquiring", "FrameCount" (frames grabbed through the camera object), "FrameTimeout"
// (milliseconds a frame wait may take) and "IncompleteFrameCount", and the text
// "DeviceVendorName". `aspect` is 0 for the value, 1 for the minimum, 2 for the maximum. Names
// are NUL-terminated UTF-8.
ORVIX_ENTRY_API std::int32_t OrvixCamera_GetFeatureNumber(std::uint64_t token, const char* feature,
                                                          std::int32_t aspect, double* value,
                                                          char* error, std::int32_t errorSize);
ORVIX_ENTRY_API std::int32_t OrvixCamera_SetFeatureNumber(std::uint64_t token, const char* feature,
                                                          double value, char* error,
                                                          std::int32_t errorSize);
// `*needed` gets the bytes of the text with its NUL; the text is written only when it fits, so a
// caller with too small a buffer asks again with one of that size.
ORVIX_ENTRY_API std::int32_t OrvixCamera_GetFeatureText(std::uint64_t token, const char* feature,
                                                        char* buffer, std::int32_t bufferSize,
                                                        std::int32_t* needed, char* error,
                                                        std::int32_t errorSize);
// A command is executed whatever the text.
ORVIX_ENTRY_API std::int32_t OrvixCamera_SetFeatureText(std::uint64_t token, const char* feature,
                                                        const char* value, char* error,
                                                        std::int32_t errorSize);
ORVIX_ENTRY_API std::int32_t OrvixCamera_HasBoundFeature(std::uint64_t token, const char* feature,
                                                         std::int32_t* has, char* error,
                                                         std::int32_t errorSize);
// How the bound camera reaches its device: 0 simulated, 1 GigE Vision, 2 USB3 Vision (the
// numbers of Orvix::Transport, as OrvixCamera_Discover writes them).
ORVIX_ENTRY_API std::int32_t OrvixCamera_BoundTransport(std::uint64_t token,
                                                        std::int32_t* transport, char* error,
                                                        std::int32_t errorSize);
ORVIX_ENTRY_API std::int32_t OrvixCamera_GetBoundGuid(std::uint64_t token, std::uint32_t* words,
                                                      char* error, std::int32_t errorSize);

// The bound camera's stream statistics (Orvix::StreamStatistics, field for field); answers on a
// closed or lost camera too, without waiting for it.
struct OrvixStreamStatistics {
    std::uint64_t framesReceived;
    std::uint64_t bytesReceived;
    std::uint64_t framesIncomplete;
    std::uint64_t underruns;
    std::uint64_t framesDropped;
    std::uint64_t packetsResent;
    std::uint64_t packetsMissing;
    std::int32_t hasPacketCounts;  // 1 for GigE Vision streams
};
ORVIX_ENTRY_API std::int32_t OrvixCamera_GetStreamStatistics(std::uint64_t token,
                                                             OrvixStreamStatistics* statistics,
                                                             char* error, std::int32_t errorSize);

// A live view of the bound camera (Orvix::LiveView): it keeps the camera streaming while it is
// open, beside the host's own acquisition, and reads the newest frame without taking it. A view
// outlives its camera: it then reports -3.
ORVIX_ENTRY_API std::int32_t OrvixCamera_OpenView(std::uint64_t token, std::uint64_t* view,
                                                  char* error, std::int32_t errorSize);
ORVIX_ENTRY_API void OrvixCamera_CloseView(std::uint64_t view);

struct OrvixFrameInfo {
    std::int64_t size;  // 0 when no frame came
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t frameId;
    std::uint64_t timestamp;
    std::uint64_t skipped;  // frames the view passed over so far
    std::int32_t complete;
    char pixelFormat[36];  // NUL-terminated
};

// Waits at most `timeoutMs` for a frame newer than the last this view returned, and copies it
// into `buffer` when it fits (`info->size` tells its size either way, so a caller with too small
// a buffer can make room and wait for the next).
ORVIX_ENTRY_API std::int32_t OrvixCamera_ViewNext(std::uint64_t view, std::int32_t timeoutMs,
                                                  void* buffer, std::int64_t bufferSize,
                                                  OrvixFrameInfo* info, char* error,
                                                  std::int32_t errorSize);

// The newest frame a view returned (the view holds it until the next ViewNext, so that the
// calls below read it without a copy to the caller); each is safe beside a ViewNext on another
// thread. With no frame held yet they succeed, write nothing and give `info->size` 0 where
// they take an `info`.

// Which part of the held frame ViewConvert shows and how: the source rectangle in frame pixels,
// the size it is shown at (after turning) and OrvixConvert* flags.
struct OrvixViewRegion {
    std::uint32_t x, y, width, height;
    std::uint32_t targetWidth, targetHeight;
    std::uint32_t flags;
};

enum OrvixConvertFlag : std::uint32_t {
    OrvixConvertMirror = 1,       // left to right
    OrvixConvertFlip = 2,         // top to bottom
    OrvixConvertRotate90 = 4,     // a quarter turn clockwise, after mirror and flip
    OrvixConvertMarkClipped = 8,  // raw values at the format's top red, at 0 blue
};

// Converts the held frame's rectangle to targetWidth * targetHeight BGRA pixels (0xAARRGGBB,
// alpha 255) at `bgra`, scaled by nearest neighbour in the same pass, and tells which frame it
// was. Fails (-1) for a format it cannot show ("not supported: <name>"), a rectangle outside
// the frame, or `pixels` less than the target needs.
ORVIX_ENTRY_API std::int32_t OrvixCamera_ViewConvert(std::uint64_t view,
                                                     const OrvixViewRegion* region,
                                                     std::uint32_t* bgra, std::int64_t pixels,
                                                     OrvixFrameInfo* info, char* error,
                                                     std::int32_t errorSize);

// One pixel of the held frame in the sensor's own units: `count` values named by `channels`
// ("L" mono; "R", "G" or "B" for a Bayer site's colour; "RGB"; "YUV").
struct OrvixPixelValue {
    std::uint32_t count;
    std::uint32_t bits;
    std::uint32_t values[3];
    char channels[4];
};
ORVIX_ENTRY_API std::int32_t OrvixCamera_ViewPixel(std::uint64_t view, std::uint32_t x,
                                                   std::uint32_t y, OrvixPixelValue* value,
                                                   OrvixFrameInfo* info, char* error,
                                                   std::int32_t errorSize);

// The held frame's histogram: per channel ("L", or "RGB" for Bayer and RGB formats), 256 bins
// over the format's range, and the pixels at 0 and at the format's top.
struct OrvixHistogram {
    std::uint32_t count;
    std::uint32_t bits;
    char channels[4];
    std::uint64_t bins[3][256];
    std::uint64_t under[3];
    std::uint64_t over[3];
};
ORVIX_ENTRY_API std::int32_t OrvixCamera_ViewHistogram(std::uint64_t view,
                                                       OrvixHistogram* histogram,
                                                       OrvixFrameInfo* info, char* error,
                                                       std::int32_t errorSize);

// The value of chunk `chunk` (a ChunkSelector entry of the bound camera's tree, e.g.
// "ExposureTime") in the held frame: `*carried` 1 and `*value` set when the frame carries it,
// `*carried` 0 when it does not or no frame is held yet.
ORVIX_ENTRY_API std::int32_t OrvixCamera_ViewChunk(std::uint64_t view, const char* chunk,
                                                   double* value, std::int32_t* carried,
                                                   OrvixFrameInfo* info, char* error,
                                                   std::int32_t errorSize);

// Saves the held frame to `path` (UTF-8): `kind` 0 as PNG (8 or 16 bits a channel as the
// format's depth asks, colour demosaiced), 1 as its raw bytes after a text header of width,
// height, format and byte count. Fails (-1) when no frame is held, for a format PNG cannot
// take, and when the file cannot be written; the path must be a regular file or not exist, and a
// failed save leaves the file it would have replaced as it was.
ORVIX_ENTRY_API std::int32_t OrvixCamera_ViewSave(std::uint64_t view, const char* path,
                                                  std::int32_t kind, OrvixFrameInfo* info,
                                                  char* error, std::int32_t errorSize);

// The structs above by number, for OrvixCamera_Layout.
enum OrvixLayoutStruct : std::int32_t {
    OrvixLayoutFrameInfo = 0,
    OrvixLayoutStreamStatistics = 1,
    OrvixLayoutViewRegion = 2,
    OrvixLayoutPixelValue = 3,
    OrvixLayoutHistogram = 4,
    OrvixLayoutStructCount = 5,
};

// The layout of struct `which` as this build compiled it, for the managed camera module, which
// keeps copies of the structs and checks them against this before any struct crosses: `field` -1
// for the struct itself (offset 0, its size, its name), otherwise its fields in declaration order.
// Writes the name (NUL-terminated, cut to `nameSize` bytes), the offset and the size in bytes;
// null pointers are skipped. Returns 0, or -1 for a struct or field there is not (a field one past
// the last tells the count).
ORVIX_ENTRY_API std::int32_t OrvixCamera_Layout(std::int32_t which, std::int32_t field,
                                                std::int32_t* offset, std::int32_t* size,
                                                char* name, std::int32_t nameSize);

// Runs discovery (GigE Vision's takes about a second) and writes one line a camera,
// "<identifier>\t<transport>\t<vendor>\t<model>\t<serial>\t<address>\n", NUL-terminated; the
// transport is 0 (simulated), 1 (GigE Vision) or 2 (USB3 Vision), and tabs or line ends in the
// names become spaces. `*needed` gets the bytes of the whole list with its NUL; a buffer too
// small for it gets the lines that fit.
ORVIX_ENTRY_API std::int32_t OrvixCamera_Discover(char* buffer, std::int32_t bufferSize,
                                                  std::int32_t* needed, char* error,
                                                  std::int32_t errorSize);
}
