// CameraDevice's side of the one stream: starting and stopping it for the host and the views, the
// host's acquisition and grabs, each frame handed over by FrameDelivery.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/CameraDevice.h"
#include "core/CameraDevicePrivate.h"

namespace Orvix::Detail {

using namespace DeviceRules;

// The caller holds the turn.
void CameraDevice::StartStream() {
    if (m_delivery.Running()) {
        return;
    }
    std::shared_ptr<Orvix::Detail::Stream> stream;
    try {
        const auto payload =
            static_cast<std::size_t>(m_backend->GetInteger(Name(Feature::PayloadSize)));
        const std::string& mode = m_names[static_cast<std::size_t>(Feature::AcquisitionMode)];
        m_singleFrame = !mode.empty() && m_backend->GetString(mode.c_str()) == "SingleFrame";
        const std::string& format = m_names[static_cast<std::size_t>(Feature::PixelFormat)];
        const std::string pixelFormat = format.empty() ? "" : m_backend->GetString(format.c_str());
        m_frameTimeout = FrameTimeoutNow();
        stream = m_backend->OpenStream(payload, pixelFormat);
        LockTransportParams(true);
        m_backend->Execute(Name(Feature::AcquisitionStart));
    } catch (const DeviceLost&) {
        MarkLost();
        RequireLive();
        throw;
    }
    m_delivery.Start(std::move(stream), *m_backend, [this] { MarkLost(); });
}

// The caller holds the turn.
void CameraDevice::StopStream(bool stopDevice) {
    if (!m_delivery.Stop()) {
        return;
    }
    if (stopDevice) {
        m_backend->Execute(Name(Feature::AcquisitionStop));
        LockTransportParams(false);
    }
}

// GenICam's TLParamsLocked is the host's to set while the device streams: what the description
// locks with it (pIsLocked) then shows locked, and its writes are refused.
void CameraDevice::LockTransportParams(bool locked) {
    constexpr const char* kLock = "TLParamsLocked";
    if (ReadOnly() || !m_backend->Has(kLock)) {
        return;
    }
    try {
        m_backend->SetInteger(kLock, locked ? 1 : 0);
    } catch (const DeviceLost&) {
        throw;
    } catch (const std::exception&) {
        // A device that keeps it itself (read only, or a value of its own) is left alone.
    }
}

void CameraDevice::AcquisitionStart() {
    const Lock turn(m_turn);
    Require(Need::Control, "AcquisitionStart");
    if (m_hostAcquiring) {
        return;
    }
    m_delivery.OpenHost();
    try {
        StartStream();
    } catch (...) {
        m_delivery.CloseHost();
        throw;
    }
    m_hostAcquiring = true;
}

// Ends the host's acquisition; the stream goes on while views need it.
void CameraDevice::AcquisitionStop() {
    const Lock turn(m_turn);
    if (!m_hostAcquiring) {
        return;
    }
    m_hostAcquiring = false;
    m_delivery.CloseHost();
    if (m_views > 0) {
        return;
    }
    // A lost device has nothing left to stop: only the host's side of the stream is released.
    if (LostNow()) {
        MarkLost();
        StopStream(false);
        return;
    }
    try {
        StopStream(true);
    } catch (const DeviceLost&) {
        // Lost during the stop: the stream is released already, and the loss is told elsewhere.
        MarkLost();
    }
}

bool CameraDevice::IsAcquiring() const {
    const Lock turn(m_turn);
    return m_hostAcquiring;
}

void CameraDevice::TriggerSoftware() {
    const Lock turn(m_turn);
    Require(Need::Control, "TriggerSoftware");
    try {
        m_backend->Execute(Name(Feature::TriggerSoftware));
    } catch (const DeviceLost&) {
        MarkLost();
        RequireLive();
        throw;
    }
    m_delivery.CountTrigger();
}

void CameraDevice::RequireHostAcquiring() const {
    const Lock turn(m_turn);
    Require(Need::Open, "Grab");
    if (!m_hostAcquiring) {
        throw std::logic_error("Grab: acquisition is not running");
    }
}

std::shared_ptr<const FrameBuffer> CameraDevice::HostFrame(std::chrono::milliseconds timeout,
                                                           std::chrono::milliseconds reported) {
    RequireHostAcquiring();
    // The wait holds no turn: other calls on the camera go on meanwhile.
    bool stopped = false;
    std::shared_ptr<const FrameBuffer> frame = m_delivery.HostFrame(timeout, stopped);
    if (frame != nullptr) {
        return frame;
    }
    if (stopped) {
        RequireLive();
        throw std::logic_error("Grab: acquisition stopped while waiting for a frame");
    }
    // A quiet stream is either a slow device or a lost one: one register read tells.
    Locked("Grab", [&] { return m_backend->GetInteger(Name(Feature::PayloadSize)); });
    throw GrabTimeout("Grab: no frame within " + std::to_string(reported.count()) + " ms");
}

// The host took the frame at the front of its queue.
void CameraDevice::Took(const std::shared_ptr<const FrameBuffer>& frame) {
    m_delivery.Take(frame, true);
    if (m_singleFrame) {
        // The one frame asked for has come.
        try {
            AcquisitionStop();
        } catch (const std::exception&) {
            // The device stops by itself after a single frame.
        }
    }
}

std::shared_ptr<const FrameBuffer> CameraDevice::GrabFrame(std::chrono::milliseconds timeout) {
    std::shared_ptr<const FrameBuffer> frame = HostFrame(timeout, timeout);
    Took(frame);
    return frame;
}

std::size_t CameraDevice::Grab(void* buffer, std::size_t size) {
    RequireHostAcquiring();
    const std::chrono::milliseconds timeout = [&] {
        const Lock turn(m_turn);
        return m_frameTimeout;
    }();
    if (size != 0 && buffer == nullptr) {
        throw std::invalid_argument("Grab: null buffer");
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        std::shared_ptr<const FrameBuffer> frame =
            HostFrame(std::max(left, std::chrono::milliseconds(0)), timeout);
        if (!frame->complete) {
            // Grab hands over whole frames only; GrabFrame shows the others too.
            m_delivery.Take(frame, false);
            continue;
        }
        if (size < frame->size) {
            throw std::length_error("Grab: the frame has " + std::to_string(frame->size) +
                                    " bytes, the buffer " + std::to_string(size) +
                                    "; the frame stays for the next Grab");
        }
        if (frame->size != 0) {
            std::memcpy(buffer, frame->data, frame->size);
        }
        Took(frame);
        return frame->size;
    }
}

std::uint64_t CameraDevice::DroppedFrameCount() const { return m_delivery.DroppedFrameCount(); }

void CameraDevice::AddView() {
    const Lock turn(m_turn);
    ++m_views;
    if (m_state == State::OpenControl && !m_delivery.Running()) {
        try {
            StartStream();
        } catch (const std::exception&) {
            // The view stays without frames; the host's calls say why.
        }
    }
}

void CameraDevice::RemoveView() {
    const Lock turn(m_turn);
    if (m_views == 0) {
        return;
    }
    if (--m_views == 0 && !m_hostAcquiring && m_delivery.Running()) {
        try {
            StopStream(!LostNow());
        } catch (const std::exception&) {
            // A device that cannot be told to stop is released when it is closed.
        }
    }
}

void CameraDevice::AddConsumer(std::shared_ptr<FrameConsumer> consumer) {
    m_delivery.AddConsumer(std::move(consumer));
    AddView();
}

void CameraDevice::RemoveConsumer(const FrameConsumer* consumer) {
    m_delivery.RemoveConsumer(consumer);
    RemoveView();
}

std::shared_ptr<const FrameBuffer> CameraDevice::After(std::uint64_t sequence,
                                                       std::chrono::milliseconds timeout) const {
    bool lost = false;
    std::shared_ptr<const FrameBuffer> frame = m_delivery.After(sequence, timeout, lost);
    if (lost) {
        RequireLive();
    }
    return frame;
}

bool CameraDevice::Gone() const { return m_delivery.Gone(); }

std::uint64_t CameraDevice::FrameCount() const { return m_delivery.FrameCount(); }
std::uint64_t CameraDevice::IncompleteFrameCount() const {
    return m_delivery.IncompleteFrameCount();
}
StreamStatistics CameraDevice::Statistics() const { return m_delivery.Statistics(); }
std::uint64_t CameraDevice::SoftwareTriggerCount() const {
    return m_delivery.SoftwareTriggerCount();
}

}  // namespace Orvix::Detail
