// Chunk data: values the device appends to each frame (its timestamp, exposure, counter, ...),
// chosen with ChunkSelector and ChunkEnable and sent while ChunkModeActive is on. These are the
// device's own names, outside the feature table: ChunkEnable holds one value per selector entry,
// which the table's one value per feature does not describe. The frames' values are decoded by
// the backend where each frame arrives (Frame::Chunk).
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixCamera.h"
#include "core/CameraDevice.h"
#include "core/CameraDevicePrivate.h"

namespace Orvix::Detail {

using namespace DeviceRules;

namespace {

constexpr const char* kMode = "ChunkModeActive";
constexpr const char* kSelector = "ChunkSelector";
constexpr const char* kEnable = "ChunkEnable";

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

}  // namespace

// The caller holds the turn.
std::vector<std::string> CameraDevice::OfferedChunks() const {
    std::vector<std::string> names;
    if (!m_backend->Has(kSelector)) {
        return names;
    }
    for (const FeatureEntry& entry : m_backend->Describe(kSelector).entries) {
        if (entry.available) {
            names.push_back(entry.name);
        }
    }
    return names;
}

std::vector<std::string> CameraDevice::Chunks() const {
    return Locked("ListChunks", [&] {
        Require(Need::Open, "ListChunks");
        return OfferedChunks();
    });
}

void CameraDevice::EnableChunk(std::string_view chunk, bool enabled) {
    const std::string name(chunk);
    Locked("SetChunkEnabled", [&] {
        Require(Need::Control, "SetChunkEnabled");
        for (const char* feature : {kMode, kSelector, kEnable}) {
            if (!m_backend->Has(feature)) {
                throw FeatureMissing(feature);
            }
        }
        const std::vector<std::string> offered = OfferedChunks();
        if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
            throw std::invalid_argument("the camera has no chunk \"" + name + "\"; it has " +
                                        Joined(offered));
        }
        // The chunks change the payload and what each frame carries: like the region and the
        // pixel format, refused while the host acquires, and with the views' stream paused.
        if (m_hostAcquiring) {
            throw std::logic_error(std::string(kEnable) +
                                   " cannot be written: " + kLockedWhileAcquiring);
        }
        PausedIf(true, [&] {
            if (enabled) {
                m_backend->SetBoolean(kMode, true);
            }
            m_backend->SetString(kSelector, name);
            m_backend->SetBoolean(kEnable, enabled);
            if (enabled) {
                return;
            }
            // Chunk mode goes off with the last chunk, so that the frames are as they were
            // before any was enabled; the selector is left on the chunk written.
            bool any = false;
            for (const std::string& other : offered) {
                if (other == name) {
                    continue;
                }
                m_backend->SetString(kSelector, other);
                any = m_backend->GetBoolean(kEnable);
                if (any) {
                    break;
                }
            }
            m_backend->SetString(kSelector, name);
            if (!any) {
                m_backend->SetBoolean(kMode, false);
            }
        });
    });
    Refresh(kMode);
    Refresh(kSelector);
}

}  // namespace Orvix::Detail

namespace Orvix {

std::vector<std::string> Camera::ListChunks() const { return Device().Chunks(); }

void Camera::SetChunkEnabled(const std::string& chunk, bool enabled) {
    Device().EnableChunk(chunk, enabled);
}

}  // namespace Orvix
