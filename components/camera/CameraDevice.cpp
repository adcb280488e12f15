#include "CameraDevice.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace Orvix::Detail {

using OrvixCamera::Feature;
using OrvixCamera::FrameWait;
using OrvixCamera::Spec;

namespace {

void RequireNumber(double value, const char* feature) {
    if (std::isnan(value)) {
        throw std::invalid_argument(std::string(feature) + " must be a number");
    }
}

// A frame is late after a second plus two frame times.
std::chrono::milliseconds FrameTimeoutAt(double framesPerSecond) {
    const double periods = framesPerSecond > 0 ? 2000.0 / framesPerSecond : 0.0;
    return std::chrono::milliseconds(1000 + static_cast<std::int64_t>(std::min(periods, 1e9)));
}

}  // namespace

CameraDevice::CameraDevice(Description description, std::unique_ptr<OrvixCamera::Backend> backend)
    : m_description(std::move(description)), m_backend(std::move(backend)) {
    if (m_backend->Reachable()) {
        ResolveNames();
    }
}

CameraDevice::~CameraDevice() {
    const Lock turn(m_turn);
    try {
        StopStream(!m_lost && !m_backend->Lost());
    } catch (const std::exception&) {
        // The stream is released below either way.
    }
    m_stream.reset();
    m_backend->Disconnect();
}

template <typename Body>
decltype(auto) CameraDevice::Locked(std::string_view what, Body&& body) const {
    const Lock turn(m_turn);
    RequireReachable(what);
    try {
        return body();
    } catch (const DeviceLost&) {
        m_lost = true;
        RequireLive();
        throw;
    }
}

void CameraDevice::RequireLive() const {
    if (m_lost || m_backend->Lost()) {
        m_lost = true;
        throw DeviceLost("the camera " + m_description.info.model + " (" +
                         m_description.info.serial + ") was lost: it no longer answers");
    }
}

void CameraDevice::RequireReachable(std::string_view what) const {
    RequireLive();
    if (!m_backend->Reachable()) {
        throw std::logic_error(std::string(what) + ": camera is not open");
    }
}

void CameraDevice::RequireOpen(std::string_view what) const {
    RequireLive();
    if (!m_open) {
        throw std::logic_error(std::string(what) + ": camera is not open");
    }
}

void CameraDevice::ResolveNames() {
    for (std::size_t i = 0; i < OrvixCamera::kFeatureCount; ++i) {
        const OrvixCamera::FeatureSpec& spec = OrvixCamera::kFeatures[i];
        m_names[i].clear();
        for (const char* candidate : {spec.standard, spec.fallbacks[0], spec.fallbacks[1]}) {
            if (*candidate != '\0' && m_backend->Has(candidate)) {
                m_names[i] = candidate;
                break;
            }
        }
    }
}

const char* CameraDevice::Name(Feature feature) const {
    const std::string& name = m_names[static_cast<std::size_t>(feature)];
    if (name.empty()) {
        throw FeatureMissing(Spec(feature).standard);
    }
    return name.c_str();
}

void CameraDevice::Open() {
    const Lock turn(m_turn);
    RequireLive();
    if (m_open) {
        return;
    }
    m_backend->Connect();
    // A real device tells its names once it is connected.
    ResolveNames();
    m_open = true;
}

void CameraDevice::Close() {
    const Lock turn(m_turn);
    RequireLive();
    try {
        StopStream(true);
    } catch (const DeviceLost&) {
        // Closing goes on: the connection is released below either way.
    } catch (const std::exception&) {
    }
    m_backend->Disconnect();
    m_open = false;
}

bool CameraDevice::IsOpen() const {
    const Lock turn(m_turn);
    return m_open;
}

bool CameraDevice::Has(Feature feature) const {
    return Locked(Spec(feature).standard,
                  [&] { return !m_names[static_cast<std::size_t>(feature)].empty(); });
}

bool CameraDevice::HasStandard(std::string_view standard) const {
    const std::size_t id = OrvixCamera::FindFeature(standard);
    return Locked(standard,
                  [&] { return id < OrvixCamera::kFeatureCount && !m_names[id].empty(); });
}

std::vector<std::string> CameraDevice::Features() const {
    return Locked("features", [&] {
        std::vector<std::string> features;
        for (std::size_t i = 0; i < OrvixCamera::kFeatureCount; ++i) {
            if (!m_names[i].empty()) {
                features.emplace_back(OrvixCamera::kFeatures[i].standard);
            }
        }
        return features;
    });
}

std::int64_t CameraDevice::Integer(Feature feature) const {
    return Locked(Spec(feature).standard, [&] { return m_backend->GetInteger(Name(feature)); });
}

std::pair<std::int64_t, std::int64_t> CameraDevice::IntegerBounds(Feature feature) const {
    return Locked(Spec(feature).standard, [&] { return m_backend->IntegerBounds(Name(feature)); });
}

double CameraDevice::Float(Feature feature) const {
    return Locked(Spec(feature).standard, [&] { return m_backend->GetFloat(Name(feature)); });
}

std::pair<double, double> CameraDevice::FloatBounds(Feature feature) const {
    return Locked(Spec(feature).standard, [&] { return m_backend->FloatBounds(Name(feature)); });
}

bool CameraDevice::Boolean(Feature feature) const {
    return Locked(Spec(feature).standard, [&] { return m_backend->GetBoolean(Name(feature)); });
}

std::string CameraDevice::String(Feature feature) const {
    return Locked(Spec(feature).standard, [&] { return m_backend->GetString(Name(feature)); });
}

double CameraDevice::Number(Feature feature, Aspect aspect) const {
    const OrvixCamera::FeatureSpec& spec = Spec(feature);
    const bool value = aspect == Aspect::Value;
    switch (spec.type) {
        case OrvixCamera::FeatureType::Float:
        case OrvixCamera::FeatureType::Integer: {
            if (feature == Feature::Gain) {
                const auto [low, high] = value ? std::pair<double, double>{} : GainBounds();
                return value ? Gain() : aspect == Aspect::Minimum ? low : high;
            }
            if (feature == Feature::GevCurrentIPAddress && value) {
                return IpAddress();
            }
            if (spec.type == OrvixCamera::FeatureType::Float) {
                if (value) {
                    return Float(feature);
                }
                const auto [low, high] = FloatBounds(feature);
                return aspect == Aspect::Minimum ? low : high;
            }
            if (value) {
                return static_cast<double>(Integer(feature));
            }
            const auto [low, high] = IntegerBounds(feature);
            return static_cast<double>(aspect == Aspect::Minimum ? low : high);
        }
        case OrvixCamera::FeatureType::Boolean:
            if (value) {
                return Boolean(feature) ? 1 : 0;
            }
            return aspect == Aspect::Minimum ? 0 : 1;
        default:
            throw std::invalid_argument(std::string(spec.standard) + " is not a number");
    }
}

std::string CameraDevice::Text(Feature feature) const {
    switch (feature) {
        case Feature::DeviceModelName:
            return m_description.info.model;
        case Feature::DeviceSerialNumber:
            return SerialNumber();
        default:
            break;
    }
    switch (Spec(feature).type) {
        case OrvixCamera::FeatureType::String:
        case OrvixCamera::FeatureType::Enumeration:
            return String(feature);
        case OrvixCamera::FeatureType::Boolean:
            return Boolean(feature) ? "true" : "false";
        case OrvixCamera::FeatureType::Integer:
            return std::to_string(static_cast<std::int64_t>(Number(feature)));
        case OrvixCamera::FeatureType::Float: {
            std::ostringstream text;
            text.imbue(std::locale::classic());
            text << std::setprecision(17) << Number(feature);
            return text.str();
        }
        case OrvixCamera::FeatureType::Command:
            break;
    }
    throw std::logic_error(std::string(Spec(feature).standard) + " is a command: it has no value");
}

void CameraDevice::Admit(Feature feature, double value) const {
    const OrvixCamera::FeatureSpec& spec = Spec(feature);
    if (spec.policy == OrvixCamera::WritePolicy::ReadOnly ||
        spec.policy == OrvixCamera::WritePolicy::Command) {
        throw std::logic_error(std::string(spec.standard) + " cannot be written");
    }
    if (spec.policy == OrvixCamera::WritePolicy::Locked && m_stream != nullptr) {
        throw std::logic_error(std::string(spec.standard) + " cannot change during acquisition");
    }
    if (spec.Limited() && spec.type != OrvixCamera::FeatureType::String &&
        !(value >= spec.low && value <= spec.high)) {
        if (feature == Feature::GevCurrentIPAddress) {
            throw std::invalid_argument("GevCurrentIPAddress must be a unicast address");
        }
        throw std::out_of_range(std::string(spec.standard) + " out of range");
    }
}

void CameraDevice::WriteLocked(Feature feature, std::int64_t value) {
    Admit(feature, static_cast<double>(value));
    const OrvixCamera::FeatureSpec& spec = Spec(feature);
    if (spec.type == OrvixCamera::FeatureType::Float) {
        WriteLocked(feature, static_cast<double>(value));
        return;
    }
    if (spec.type == OrvixCamera::FeatureType::Boolean) {
        if (value != 0 && value != 1) {
            throw std::invalid_argument(std::string(spec.standard) + " must be 0 or 1");
        }
        m_backend->SetBoolean(Name(feature), value != 0);
        return;
    }
    if (spec.type != OrvixCamera::FeatureType::Integer) {
        throw std::invalid_argument(std::string(spec.standard) + " is not a number");
    }
    const char* name = Name(feature);
    if (spec.policy == OrvixCamera::WritePolicy::Clamped) {
        const auto [low, high] = m_backend->IntegerBounds(name);
        value = std::clamp(value, low, high);
    }
    m_backend->SetInteger(name, value);
}

// The device's range check decides first, so that a value within bounds costs one write.
void CameraDevice::WriteLocked(Feature feature, double value) {
    const OrvixCamera::FeatureSpec& spec = Spec(feature);
    RequireNumber(value, spec.standard);
    if (feature == Feature::Gain && RawGain()) {
        // Raw steps have no conversion from decibels: whole steps, clamped to their range.
        Admit(feature, value);
        const char* name = Name(Feature::GainRaw);
        const auto [low, high] = m_backend->IntegerBounds(name);
        m_backend->SetInteger(
            name,
            std::clamp(static_cast<std::int64_t>(std::llround(std::clamp(value, -9e15, 9e15))), low,
                       high));
        return;
    }
    if (spec.type != OrvixCamera::FeatureType::Float) {
        if (value != std::floor(value) || std::fabs(value) > 9.0e15) {
            throw std::invalid_argument(std::string(spec.standard) + " must be a whole number");
        }
        WriteLocked(feature, static_cast<std::int64_t>(value));
        return;
    }
    Admit(feature, value);
    const char* name = Name(feature);
    if (spec.policy != OrvixCamera::WritePolicy::Clamped) {
        m_backend->SetFloat(name, value);
        return;
    }
    try {
        m_backend->SetFloat(name, value);
    } catch (const std::out_of_range&) {
        const auto [low, high] = m_backend->FloatBounds(name);
        m_backend->SetFloat(name, std::clamp(value, low, high));
    }
}

void CameraDevice::Write(Feature feature, std::int64_t value) {
    Locked(Spec(feature).standard, [&] { WriteLocked(feature, value); });
}

void CameraDevice::Write(Feature feature, double value) {
    RequireNumber(value, Spec(feature).standard);
    Locked(Spec(feature).standard, [&] { WriteLocked(feature, value); });
}

void CameraDevice::Write(Feature feature, std::string_view value) {
    const OrvixCamera::FeatureSpec& spec = Spec(feature);
    switch (spec.type) {
        case OrvixCamera::FeatureType::Command:
            Execute(feature);
            return;
        case OrvixCamera::FeatureType::String:
        case OrvixCamera::FeatureType::Enumeration:
            if (spec.Limited() && value.size() > static_cast<std::size_t>(spec.high)) {
                throw std::length_error(std::string(spec.standard) + " is limited to " +
                                        std::to_string(static_cast<int>(spec.high)) +
                                        " characters");
            }
            Locked(spec.standard, [&] {
                Admit(feature, 0);
                m_backend->SetString(Name(feature), std::string(value));
            });
            return;
        case OrvixCamera::FeatureType::Boolean:
            if (value == "true" || value == "1") {
                Write(feature, std::int64_t{1});
            } else if (value == "false" || value == "0") {
                Write(feature, std::int64_t{0});
            } else {
                throw std::invalid_argument(std::string(spec.standard) +
                                            " takes true or false, not " + std::string(value));
            }
            return;
        case OrvixCamera::FeatureType::Integer:
        case OrvixCamera::FeatureType::Float:
            break;
    }
    const std::string text(value);
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double number = 0;
    if (!(in >> number) || !(in >> std::ws).eof()) {
        throw std::invalid_argument(std::string(spec.standard) + " takes a number, not \"" + text +
                                    "\"");
    }
    Write(feature, number);
}

void CameraDevice::Execute(Feature feature) {
    switch (feature) {
        case Feature::AcquisitionStart:
            AcquisitionStart();
            return;
        case Feature::AcquisitionStop:
            AcquisitionStop();
            return;
        case Feature::TriggerSoftware:
            TriggerSoftware();
            return;
        default:
            break;
    }
    if (Spec(feature).type != OrvixCamera::FeatureType::Command) {
        throw std::invalid_argument(std::string(Spec(feature).standard) + " is not a command");
    }
    Locked(Spec(feature).standard, [&] { m_backend->Execute(Name(feature)); });
}

std::string CameraDevice::SerialNumber() const {
    const Lock turn(m_turn);
    RequireLive();
    const std::string& name = m_names[static_cast<std::size_t>(Feature::DeviceSerialNumber)];
    if (m_backend->Reachable() && !name.empty()) {
        return m_backend->GetString(name.c_str());
    }
    return m_description.info.serial;
}

// The transport knows the address it talks to even where the device has no feature for it.
std::uint32_t CameraDevice::IpAddress() const {
    const Lock turn(m_turn);
    RequireLive();
    const std::string& name = m_names[static_cast<std::size_t>(Feature::GevCurrentIPAddress)];
    if (m_backend->Reachable() && !name.empty()) {
        return static_cast<std::uint32_t>(m_backend->GetInteger(name.c_str()));
    }
    in_addr address{};
    if (inet_pton(AF_INET, m_description.info.address.c_str(), &address) != 1) {
        throw FeatureMissing("GevCurrentIPAddress");
    }
    return ntohl(address.s_addr);
}

bool CameraDevice::RawGain() const {
    return m_names[static_cast<std::size_t>(Feature::Gain)].empty() &&
           !m_names[static_cast<std::size_t>(Feature::GainRaw)].empty();
}

double CameraDevice::Gain() const {
    return Locked("Gain", [&] {
        if (RawGain()) {
            return static_cast<double>(m_backend->GetInteger(Name(Feature::GainRaw)));
        }
        return m_backend->GetFloat(Name(Feature::Gain));
    });
}

std::pair<double, double> CameraDevice::GainBounds() const {
    return Locked("Gain", [&] {
        if (RawGain()) {
            const auto [low, high] = m_backend->IntegerBounds(Name(Feature::GainRaw));
            return std::pair<double, double>{static_cast<double>(low), static_cast<double>(high)};
        }
        return m_backend->FloatBounds(Name(Feature::Gain));
    });
}

std::chrono::milliseconds CameraDevice::FrameTimeoutNow() const {
    const std::string& rate = m_names[static_cast<std::size_t>(Feature::AcquisitionFrameRate)];
    if (!m_backend->Reachable() || rate.empty()) {
        return FrameTimeoutAt(0);
    }
    return FrameTimeoutAt(m_backend->GetFloat(rate.c_str()));
}

std::chrono::milliseconds CameraDevice::FrameTimeout() const {
    return Locked("FrameTimeout", [&] { return FrameTimeoutNow(); });
}

void CameraDevice::AcquisitionStart() {
    const Lock turn(m_turn);
    RequireOpen("AcquisitionStart");
    if (m_stream != nullptr) {
        return;
    }
    try {
        const auto payload =
            static_cast<std::size_t>(m_backend->GetInteger(Name(Feature::PayloadSize)));
        const std::string& mode = m_names[static_cast<std::size_t>(Feature::AcquisitionMode)];
        m_singleFrame = !mode.empty() && m_backend->GetString(mode.c_str()) == "SingleFrame";
        m_frameTimeout = FrameTimeoutNow();
        m_stream = m_backend->OpenStream(payload);
        try {
            m_backend->Execute(Name(Feature::AcquisitionStart));
        } catch (...) {
            StopStream(false);
            throw;
        }
    } catch (const DeviceLost&) {
        m_lost = true;
        RequireLive();
        throw;
    }
}

// The caller holds the turn.
void CameraDevice::StopStream(bool stopDevice) {
    if (m_stream == nullptr) {
        return;
    }
    const std::shared_ptr<OrvixCamera::Stream> stream = std::move(m_stream);
    stream->Stop();
    if (stopDevice) {
        m_backend->Execute(Name(Feature::AcquisitionStop));
    }
}

void CameraDevice::AcquisitionStop() {
    const Lock turn(m_turn);
    if (m_stream == nullptr) {
        return;
    }
    RequireLive();
    try {
        StopStream(true);
    } catch (const DeviceLost&) {
        m_lost = true;
        RequireLive();
        throw;
    }
}

bool CameraDevice::IsAcquiring() const {
    const Lock turn(m_turn);
    return m_stream != nullptr;
}

void CameraDevice::TriggerSoftware() {
    const Lock turn(m_turn);
    RequireOpen("TriggerSoftware");
    try {
        m_backend->Execute(Name(Feature::TriggerSoftware));
    } catch (const DeviceLost&) {
        m_lost = true;
        RequireLive();
        throw;
    }
    ++m_triggers;
}

std::size_t CameraDevice::Grab(void* buffer, std::size_t size) {
    std::shared_ptr<OrvixCamera::Stream> stream;
    std::chrono::milliseconds timeout{};
    {
        const Lock turn(m_turn);
        RequireOpen("Grab");
        if (m_stream == nullptr) {
            throw std::logic_error("Grab: acquisition is not running");
        }
        if (size != 0 && buffer == nullptr) {
            throw std::invalid_argument("Grab: null buffer");
        }
        stream = m_stream;
        timeout = m_frameTimeout;
    }
    // The wait runs without the turn: other calls on the camera go on meanwhile.
    const FrameWait wait = stream->Wait(timeout, buffer, size);
    m_incomplete += wait.incomplete;
    switch (wait.outcome) {
        case FrameWait::Outcome::Frame:
            break;
        case FrameWait::Outcome::Stopped:
            RequireLive();
            throw std::logic_error("Grab: acquisition stopped while waiting for a frame");
        case FrameWait::Outcome::Timeout: {
            // A quiet stream is either a stopped device or a lost one: one register read tells.
            Locked("Grab", [&] { return m_backend->GetInteger(Name(Feature::PayloadSize)); });
            throw std::runtime_error("Grab: no frame within " + std::to_string(timeout.count()) +
                                     " ms");
        }
    }
    ++m_frames;
    if (m_singleFrame) {
        const Lock turn(m_turn);
        if (m_stream == stream) {
            try {
                StopStream(true);
            } catch (const std::exception&) {
                // The one frame asked for has come; the device stops by itself.
            }
        }
    }
    return std::min(size, wait.length);
}

std::uint64_t CameraDevice::FrameCount() const { return m_frames; }
std::uint64_t CameraDevice::IncompleteFrameCount() const { return m_incomplete; }
std::uint64_t CameraDevice::SoftwareTriggerCount() const { return m_triggers; }

}  // namespace Orvix::Detail
