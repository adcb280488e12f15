/*
 * Offers cameras, live views and discovery across a C boundary, with tokens, handles and return
 * codes in place of objects and exceptions. OrvixCamera_Bind turns an address and a kind into a
 * token, and Bound looks the camera up again by that token on each call, so a destroyed one is
 * reported instead of used. OrvixCamera_OpenView puts a live view into a process-wide table, and
 * its handle serves OrvixCamera_ViewNext until OrvixCamera_CloseView. Codes are 0 for success, -1
 * for a general failure, -2 for a lost device and -3 for a destroyed camera or an unknown view.
 */
#include "OrvixCameraEntry.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "CameraRegistry.h"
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

// Cuts the text to size - 1 bytes so that the NUL has room: "abcdef" into 4 bytes gives "abc". A
// null or zero-sized destination is skipped, which is what lets callers pass no error buffer.
void Copy(const std::string& text, char* out, std::int32_t size) {
    if (out == nullptr || size <= 0) {
        return;
    }
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

// The camera object behind a binding was destroyed.
struct Gone : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// No exception may cross the C boundary into the runtime.
template <typename Body>
std::int32_t Guarded(char* error, std::int32_t errorSize, Body body) {
    // Handlers are tried in order. Gone is itself a runtime_error, so its handler has to stand
    // before the one for std::exception, or a destroyed camera would come back as -1 instead of
    // -3.
    try {
        body();
        return 0;
    } catch (const Gone& e) {
        Copy(e.what(), error, errorSize);
        return -3;
    } catch (const Orvix::DeviceLost& e) {
        Copy(e.what(), error, errorSize);
        return -2;
    } catch (const std::exception& e) {
        Copy(e.what(), error, errorSize);
    } catch (...) {
        Copy("unknown failure", error, errorSize);
    }
    return -1;
}

// A call on the camera of a binding, which stays alive for the call.
template <typename Body>
std::int32_t Bound(std::uint64_t token, char* error, std::int32_t errorSize, Body body) {
    // The lookup runs inside Guarded too, so a failure there also ends as a code and a message.
    return Guarded(error, errorSize, [&] {
        // Must stay in scope until the body has returned, since it is what keeps the camera alive;
        // a body must not store the reference it is given.
        const Orvix::Detail::BoundCall call(token);
        if (call.camera() == nullptr) {
            throw Gone("the camera object was destroyed");
        }
        body(*call.camera());
    });
}

// The open live views, by handle.
class ViewTable {
  public:
    // Handles count up from 1 and are not reused, so a stale one finds nothing instead of somebody
    // else's newer view.
    std::uint64_t Add(std::unique_ptr<Orvix::LiveView> view) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::uint64_t handle = m_next++;
        m_views[handle] = std::shared_ptr<Orvix::LiveView>(std::move(view));
        return handle;
    }
    // The view stays alive for a Next under way on another thread.
    std::shared_ptr<Orvix::LiveView> Find(std::uint64_t handle) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_views.find(handle);
        return found == m_views.end() ? nullptr : found->second;
    }
    void Remove(std::uint64_t handle) {
        // Declared outside the locked block so that it is released after the mutex: destroying a
        // view then does not hold up calls on other views. If a Next still holds the view, it is
        // destroyed when that call lets go.
        std::shared_ptr<Orvix::LiveView> view;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_views.find(handle);
            if (found == m_views.end()) {
                return;
            }
            view = std::move(found->second);
            m_views.erase(found);
        }
    }

  private:
    // Guards m_views and m_next only. It is not held while a view is in use, so a Next that waits
    // for a frame does not block the table.
    std::mutex m_mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<Orvix::LiveView>> m_views;
    std::uint64_t m_next = 1;
};

ViewTable& Views() {
    // Built on first use; the language makes that initialisation happen once even with several
    // threads.
    static ViewTable views;
    return views;
}

// One field of a discovery line: its separators would split it.
std::string Field(std::string text) {
    // Replaced one for one, so "A\tB" becomes "A B" and a line keeps its number of columns.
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
        // The token is already 0 here, so a refused kind or a failed bind leaves the caller
        // without a stale value. AsCamera only converts the address; the result of BindCamera
        // tells whether a live camera is there.
        const Orvix::Camera& camera = AsCamera(part, kind);
        *token = Orvix::Detail::BindCamera(&camera);
        if (*token == 0) {
            throw Gone("no live camera is at that address");
        }
    });
}

void OrvixCamera_Unbind(std::uint64_t token) { Orvix::Detail::UnbindCamera(token); }

// Goes by the object's dynamic type, not by the kind given to OrvixCamera_Bind: a GigECamera bound
// through its Camera part is still reported as OrvixCameraKindGigECamera.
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

// Five names stand for state of the camera object and are answered first, whatever the aspect. For
// other names the aspect selects the current value (0), the lower bound (1) or the upper bound
// (2), so "Gain" with aspect 2 gives the highest gain.
std::int32_t OrvixCamera_GetFeatureNumber(std::uint64_t token, const char* feature,
                                          std::int32_t aspect, double* value, char* error,
                                          std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (feature == nullptr || value == nullptr) {
            throw Refused("null feature or result");
        }
        // As a string_view, == compares characters; on the bare pointers it would compare
        // addresses.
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
            // Each call reads the pair and returns one half. A caller that wants both bounds calls
            // twice, and the halves may then come from different moments.
            const auto [low, high] = camera.GetFeatureBounds(name);
            *value = aspect == 1 ? low : high;
        } else {
            throw Refused("unknown aspect " + std::to_string(aspect));
        }
    });
}

std::int32_t OrvixCamera_SetFeatureNumber(std::uint64_t token, const char* feature, double value,
                                          char* error, std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (feature == nullptr) {
            throw Refused("null feature");
        }
        camera.SetFeatureNumber(feature, value);
    });
}

// Reports the size needed, NUL included, and copies the text only when all of it fits. A null or
// too small buffer is not an error: for "abc" with bufferSize 3, `needed` becomes 4, the buffer
// stays untouched and the result is 0. Callers must therefore compare `needed` with their size
// before reading the buffer.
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
        // The size plus its NUL has to fit an int32; a text of INT32_MAX bytes would already
        // overflow it.
        if (text.size() >= static_cast<std::size_t>(INT32_MAX)) {
            throw Refused("the text is too long");
        }
        *needed = static_cast<std::int32_t>(text.size() + 1);
        if (buffer != nullptr && bufferSize >= *needed) {
            Copy(text, buffer, bufferSize);
        }
    });
}

std::int32_t OrvixCamera_SetFeatureText(std::uint64_t token, const char* feature, const char* value,
                                        char* error, std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (feature == nullptr || value == nullptr) {
            throw Refused("null feature or text");
        }
        camera.SetFeatureText(feature, value);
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
        // Copies the whole identifier, so `words` must have room for sizeof guid.value bytes; no
        // size is passed to check it against.
        std::memcpy(words, guid.value, sizeof guid.value);
    });
}

std::int32_t OrvixCamera_GetStreamStatistics(std::uint64_t token, OrvixStreamStatistics* statistics,
                                             char* error, std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (statistics == nullptr) {
            throw Refused("null result");
        }
        // Taken once, so the fields below come from a single call. Copying them by name keeps the
        // C struct independent of the layout of Orvix::StreamStatistics.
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
        // Checked before the view is opened, since a view whose handle cannot be returned could
        // not be closed by the caller.
        if (view == nullptr) {
            throw Refused("null result");
        }
        *view = Views().Add(camera.OpenLiveView());
    });
}

// An unknown or already closed handle does nothing. A Next under way on another thread finishes on
// its own reference.
void OrvixCamera_CloseView(std::uint64_t view) { Views().Remove(view); }

// Waits up to timeoutMs for a frame. It goes through Guarded and not Bound because it has a view
// handle and no token; a destroyed camera shows through CameraGone instead. The result is 0 with
// or without a frame, and without one `info` holds zeros except for `skipped`.
std::int32_t OrvixCamera_ViewNext(std::uint64_t view, std::int32_t timeoutMs, void* buffer,
                                  std::int64_t bufferSize, OrvixFrameInfo* info, char* error,
                                  std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (info == nullptr || timeoutMs < 0 || bufferSize < 0) {
            throw Refused("null result, or a negative timeout or size");
        }
        *info = OrvixFrameInfo{};
        const std::shared_ptr<Orvix::LiveView> live = Views().Find(view);
        if (live == nullptr) {
            throw Gone("no such view");
        }
        const Orvix::Frame frame = live->Next(std::chrono::milliseconds(timeoutMs));
        // Set before the check for an empty frame, so the count is reported even when the wait
        // brought nothing.
        info->skipped = live->SkippedFrameCount();
        // An empty frame has two meanings: the camera object is gone, which ends in -3, or no
        // frame was delivered, which is a normal return that the caller may follow with another
        // call.
        if (!frame) {
            if (live->CameraGone()) {
                throw Gone("the camera object was destroyed");
            }
            return;
        }
        info->size = static_cast<std::int64_t>(frame.Size());
        info->width = frame.Width();
        info->height = frame.Height();
        info->frameId = frame.FrameId();
        info->timestamp = frame.Timestamp();
        info->complete = frame.IsComplete() ? 1 : 0;
        Copy(frame.PixelFormat(), info->pixelFormat, sizeof info->pixelFormat);
        // The pixels are copied whole or not at all. `info` is filled either way, so a caller
        // finds a too small buffer by comparing info->size with its own bufferSize.
        if (buffer != nullptr && static_cast<std::size_t>(bufferSize) >= frame.Size()) {
            std::memcpy(buffer, frame.Data(), frame.Size());
        }
    });
}

std::int32_t OrvixCamera_Discover(char* buffer, std::int32_t bufferSize, std::int32_t* needed,
                                  char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (needed == nullptr) {
            throw Refused("null result");
        }
        std::string list;
        // Length of the list up to the last whole line that fits along with the NUL. With lines of
        // 40 and 50 bytes and a buffer of 60, it stops at 40 and the caller gets the first line,
        // while `needed` becomes 91.
        std::size_t fits = 0;
        for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
            list += Orvix::ToString(info.guid) + '\t' +
                    std::to_string(static_cast<int>(info.transport)) + '\t' + Field(info.vendor) +
                    '\t' + Field(info.model) + '\t' + Field(info.serial) + '\t' +
                    Field(info.address) + '\n';
            // Strictly less, to leave a byte for the NUL. The list only grows, so once a line
            // fails this test the later ones fail too and no gap can arise.
            if (bufferSize > 0 && list.size() < static_cast<std::size_t>(bufferSize)) {
                fits = list.size();
            }
        }
        *needed = static_cast<std::int32_t>(list.size() + 1);
        // Runs even when no line fits, so a buffer with any room at all still ends up
        // NUL-terminated.
        Copy(list.substr(0, fits), buffer, bufferSize);
    });
}
}
