#include "entry/OrvixCameraEntry.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "OrvixCamera.h"
#include "core/CameraRegistry.h"
#include "entry/EntryCalls.h"
#include "entry/FrameCalls.h"
#include "files/FrameFiles.h"
#include "pixels/PixelConversion.h"

namespace {

using Orvix::Detail::Entry::Bound;
using Orvix::Detail::Entry::ConvertFrame;
using Orvix::Detail::Entry::Copy;
using Orvix::Detail::Entry::Gone;
using Orvix::Detail::Entry::Guarded;
using Orvix::Detail::Entry::Hand;
using Orvix::Detail::Entry::ReadFramePixel;
using Orvix::Detail::Entry::Refused;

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

// An open live view and the newest frame it returned, which the frame calls read.
struct ViewEntry {
    explicit ViewEntry(std::unique_ptr<Orvix::LiveView> view) : live(std::move(view)) {}
    std::unique_ptr<Orvix::LiveView> live;
    // Only for swapping the frame: a call copies it (sharing the bytes) and lets go.
    std::mutex mutex;
    Orvix::Frame held;

    Orvix::Frame Held() {
        const std::lock_guard<std::mutex> lock(mutex);
        return held;
    }
    void Hold(Orvix::Frame frame) {
        Orvix::Frame old;
        const std::lock_guard<std::mutex> lock(mutex);
        old = std::move(held);
        held = std::move(frame);
    }
};

// The open live views, by handle.
using ViewTable = Orvix::Detail::Entry::HandleTable<ViewEntry>;

ViewTable& Views() {
    static ViewTable views;
    return views;
}

void Describe(const Orvix::Frame& frame, OrvixFrameInfo* info) {
    info->size = static_cast<std::int64_t>(frame.Size());
    info->width = frame.Width();
    info->height = frame.Height();
    info->frameId = frame.FrameId();
    info->timestamp = frame.Timestamp();
    info->complete = frame.IsComplete() ? 1 : 0;
    Copy(frame.PixelFormat(), info->pixelFormat, sizeof info->pixelFormat);
}

// A call on the frame a view holds; none held yet is no failure, `info->size` says so.
template <typename Body>
std::int32_t HeldFrame(std::uint64_t view, OrvixFrameInfo* info, char* error,
                       std::int32_t errorSize, Body body) {
    return Guarded(error, errorSize, [&] {
        if (info == nullptr) {
            throw Refused("null result");
        }
        *info = OrvixFrameInfo{};
        const std::shared_ptr<ViewEntry> entry = Views().Find(view);
        if (entry == nullptr) {
            throw Gone("no such view");
        }
        const Orvix::Frame frame = entry->Held();
        if (!frame) {
            return;
        }
        Describe(frame, info);
        info->skipped = entry->live->SkippedFrameCount();
        body(frame);
    });
}

// One field of a discovery line: its separators would split it.
std::string Field(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

extern "C" {

std::int32_t OrvixCamera_Bind(const void* part, std::int32_t kind, std::uint64_t* token,
                              char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (token == nullptr) {
            throw Refused("null result");
        }
        *token = 0;
        const Orvix::Camera& camera = AsCamera(part, kind);
        *token = Orvix::Detail::BindCamera(&camera);
        if (*token == 0) {
            throw Gone("no live camera is at that address");
        }
    });
}

void OrvixCamera_Unbind(std::uint64_t token) { Orvix::Detail::UnbindCamera(token); }

std::int32_t OrvixCamera_BoundKind(std::uint64_t token, std::int32_t* kind, char* error,
                                   std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (kind == nullptr) {
            throw Refused("null result");
        }
        *kind = dynamic_cast<Orvix::GigECamera*>(&camera) != nullptr ? OrvixCameraKindGigECamera
                                                                     : OrvixCameraKindCamera;
    });
}

std::int32_t OrvixCamera_GetFeatureNumber(std::uint64_t token, const char* feature,
                                          std::int32_t aspect, double* value, char* error,
                                          std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (feature == nullptr || value == nullptr) {
            throw Refused("null feature or result");
        }
        const std::string_view name = feature;
        if (name == "IsOpen") {
            *value = camera.IsOpen() ? 1 : 0;
        } else if (name == "IsAcquiring") {
            *value = camera.IsAcquiring() ? 1 : 0;
        } else if (name == "FrameCount") {
            *value = static_cast<double>(camera.GetFrameCount());
        } else if (name == "IncompleteFrameCount") {
            *value = static_cast<double>(camera.GetIncompleteFrameCount());
        } else if (name == "FrameTimeout") {
            *value = static_cast<double>(camera.GetFrameTimeout().count());
        } else if (aspect == 0) {
            *value = camera.GetFeatureNumber(name);
        } else if (aspect == 1 || aspect == 2) {
            const auto [low, high] = camera.GetFeatureBounds(name);
            *value = aspect == 1 ? low : high;
        } else {
            throw Refused("unknown aspect " + std::to_string(aspect));
        }
    });
}

std::int32_t OrvixCamera_SetFeatureNumber(std::uint64_t token, const char* feature, double value,
                                          char* error, std::int32_t errorSize) {
    return Orvix::Detail::Entry::BoundCallOf(token, error, errorSize,
                                             [&](const Orvix::Detail::BoundCall& call) {
                                                 if (feature == nullptr) {
                                                     throw Refused("null feature");
                                                 }
                                                 call.PanelWrite(feature, value);
                                             });
}

std::int32_t OrvixCamera_GetFeatureText(std::uint64_t token, const char* feature, char* buffer,
                                        std::int32_t bufferSize, std::int32_t* needed, char* error,
                                        std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (feature == nullptr || needed == nullptr) {
            throw Refused("null feature or result");
        }
        const std::string text = std::string_view(feature) == "DeviceVendorName"
                                     ? std::string(camera.DeviceVendorName())
                                     : camera.GetFeatureText(feature);
        Hand(text, buffer, bufferSize, needed);
    });
}

std::int32_t OrvixCamera_SetFeatureText(std::uint64_t token, const char* feature, const char* value,
                                        char* error, std::int32_t errorSize) {
    return Orvix::Detail::Entry::BoundCallOf(token, error, errorSize,
                                             [&](const Orvix::Detail::BoundCall& call) {
                                                 if (feature == nullptr || value == nullptr) {
                                                     throw Refused("null feature or text");
                                                 }
                                                 call.PanelWrite(feature, value);
                                             });
}

std::int32_t OrvixCamera_HasBoundFeature(std::uint64_t token, const char* feature,
                                         std::int32_t* has, char* error, std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (feature == nullptr || has == nullptr) {
            throw Refused("null feature or result");
        }
        *has = camera.HasFeature(feature) ? 1 : 0;
    });
}

std::int32_t OrvixCamera_GetBoundGuid(std::uint64_t token, std::uint32_t* words, char* error,
                                      std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (words == nullptr) {
            throw Refused("null result");
        }
        const Orvix::ZetGuid guid = camera.GetGuid();
        std::memcpy(words, guid.value, sizeof guid.value);
    });
}

std::int32_t OrvixCamera_GetStreamStatistics(std::uint64_t token, OrvixStreamStatistics* statistics,
                                             char* error, std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (statistics == nullptr) {
            throw Refused("null result");
        }
        const Orvix::StreamStatistics counts = camera.GetStreamStatistics();
        statistics->framesReceived = counts.framesReceived;
        statistics->bytesReceived = counts.bytesReceived;
        statistics->framesIncomplete = counts.framesIncomplete;
        statistics->underruns = counts.underruns;
        statistics->framesDropped = counts.framesDropped;
        statistics->packetsResent = counts.packetsResent;
        statistics->packetsMissing = counts.packetsMissing;
        statistics->hasPacketCounts = counts.hasPacketCounts ? 1 : 0;
    });
}

std::int32_t OrvixCamera_OpenView(std::uint64_t token, std::uint64_t* view, char* error,
                                  std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (view == nullptr) {
            throw Refused("null result");
        }
        *view = Views().Add(std::make_shared<ViewEntry>(camera.OpenLiveView()));
    });
}

void OrvixCamera_CloseView(std::uint64_t view) { Views().Take(view); }

std::int32_t OrvixCamera_ViewNext(std::uint64_t view, std::int32_t timeoutMs, void* buffer,
                                  std::int64_t bufferSize, OrvixFrameInfo* info, char* error,
                                  std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (info == nullptr || timeoutMs < 0 || bufferSize < 0) {
            throw Refused("null result, or a negative timeout or size");
        }
        *info = OrvixFrameInfo{};
        const std::shared_ptr<ViewEntry> entry = Views().Find(view);
        if (entry == nullptr) {
            throw Gone("no such view");
        }
        Orvix::Frame frame = entry->live->Next(std::chrono::milliseconds(timeoutMs));
        info->skipped = entry->live->SkippedFrameCount();
        if (!frame) {
            if (entry->live->CameraGone()) {
                throw Gone("the camera object was destroyed");
            }
            return;
        }
        Describe(frame, info);
        if (buffer != nullptr && static_cast<std::size_t>(bufferSize) >= frame.Size()) {
            std::memcpy(buffer, frame.Data(), frame.Size());
        }
        entry->Hold(std::move(frame));
    });
}

std::int32_t OrvixCamera_ViewConvert(std::uint64_t view, const OrvixViewRegion* region,
                                     std::uint32_t* bgra, std::int64_t pixels, OrvixFrameInfo* info,
                                     char* error, std::int32_t errorSize) {
    return HeldFrame(view, info, error, errorSize,
                     [&](const Orvix::Frame& frame) { ConvertFrame(frame, region, bgra, pixels); });
}

std::int32_t OrvixCamera_ViewPixel(std::uint64_t view, std::uint32_t x, std::uint32_t y,
                                   OrvixPixelValue* value, OrvixFrameInfo* info, char* error,
                                   std::int32_t errorSize) {
    return HeldFrame(view, info, error, errorSize,
                     [&](const Orvix::Frame& frame) { ReadFramePixel(frame, x, y, value); });
}

std::int32_t OrvixCamera_ViewHistogram(std::uint64_t view, OrvixHistogram* histogram,
                                       OrvixFrameInfo* info, char* error, std::int32_t errorSize) {
    return HeldFrame(view, info, error, errorSize, [&](const Orvix::Frame& frame) {
        if (histogram == nullptr) {
            throw Refused("null result");
        }
        auto counted = std::make_unique<Orvix::Histogram>();
        std::string why;
        if (!Orvix::ComputeHistogram(frame.Data(), frame.Size(), frame.Width(), frame.Height(),
                                     frame.PixelFormat(), counted.get(), &why)) {
            throw Refused(why);
        }
        histogram->count = counted->count;
        histogram->bits = counted->bits;
        std::copy(std::begin(counted->channels), std::end(counted->channels), histogram->channels);
        std::memcpy(histogram->bins, counted->bins, sizeof histogram->bins);
        std::copy(std::begin(counted->under), std::end(counted->under), histogram->under);
        std::copy(std::begin(counted->over), std::end(counted->over), histogram->over);
    });
}

std::int32_t OrvixCamera_ViewChunk(std::uint64_t view, const char* chunk, double* value,
                                   std::int32_t* carried, OrvixFrameInfo* info, char* error,
                                   std::int32_t errorSize) {
    if (carried != nullptr) {
        *carried = 0;
    }
    return HeldFrame(view, info, error, errorSize, [&](const Orvix::Frame& frame) {
        if (chunk == nullptr || value == nullptr || carried == nullptr) {
            throw Refused("null chunk or result");
        }
        if (const std::optional<double> read = frame.Chunk(chunk)) {
            *value = *read;
            *carried = 1;
        }
    });
}

std::int32_t OrvixCamera_ViewSave(std::uint64_t view, const char* path, std::int32_t kind,
                                  OrvixFrameInfo* info, char* error, std::int32_t errorSize) {
    OrvixFrameInfo described{};
    const std::int32_t status =
        HeldFrame(view, &described, error, errorSize, [&](const Orvix::Frame& frame) {
            if (path == nullptr || (kind != 0 && kind != 1)) {
                throw Refused("null path or unknown kind");
            }
            std::string why;
            const bool saved =
                kind == 0 ? Orvix::SaveFramePng(path, frame.Data(), frame.Size(), frame.Width(),
                                                frame.Height(), frame.PixelFormat(), &why)
                          : Orvix::SaveFrameRaw(path, frame.Data(), frame.Size(), frame.Width(),
                                                frame.Height(), frame.PixelFormat(), &why);
            if (!saved) {
                throw Refused(why);
            }
        });
    if (info != nullptr) {
        *info = described;
    }
    if (status == 0 && described.size == 0) {
        Copy("no frame to save yet", error, errorSize);
        return -1;
    }
    return status;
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
