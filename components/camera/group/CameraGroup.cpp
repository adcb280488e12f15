// Cameras in step: armed for one action, triggered together, their frames matched into sets.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "OrvixCamera.h"
#include "core/CameraDevice.h"
#include "core/FrameMaker.h"
#include "core/InProcessActions.h"
#include "group/SetMatching.h"

namespace Orvix {

namespace {

// The action a group arms: the first of the device's action signals, and the trigger source it
// drives.
constexpr const char* kActionSelector = "1";
// Has to name the same signal that kActionSelector selects: Arm writes the keys to signal 1 and
// then lets Action1 drive the trigger.
constexpr const char* kActionSource = "Action1";

// Used for error texts and member names, so it must not fail on a camera that is already in
// trouble: an empty serial or an exception while reading it falls through to the identifier.
std::string NameOf(const Camera& camera) {
    try {
        std::string serial = camera.GetDeviceSerialNumber();
        if (!serial.empty()) {
            return serial;
        }
    } catch (const std::exception&) {
        // A lost camera still has its identifier.
    }
    return ToString(camera.GetGuid());
}

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// A feature by the device's name, or by the older name devices give it.
bool Reads(const Camera& camera, const char* name) {
    // Presence is tested by reading the feature. Only FeatureMissing counts as absent; another
    // failure, such as a lost connection, goes on to the caller instead of looking like a missing
    // feature.
    try {
        (void)camera.GetFeatureText(name);
        return true;
    } catch (const FeatureMissing&) {
        return false;
    }
}

}  // namespace

struct CameraGroup::Impl {
    // Plain pointers that the group does not own, so the cameras have to outlive it. Their order
    // is the order of Arm's members and of the frames GrabSet returns.
    std::vector<Camera*> cameras;
    ActionCommand command;
    // Set once Arm has gone through every camera; Fire throws while it is false.
    bool armed = false;
    // Every member runs PTP: sets are matched by the devices' timestamps.
    bool ptp = false;
    // Without PTP a set is the n-th frame of every camera since Arm.
    std::vector<Detail::FrameCount> counts;
    // The count the next set is expected to have, used without PTP as the starting count of a
    // camera whose first frame has not come yet.
    std::uint64_t sets = 0;
};

CameraGroup::CameraGroup(std::vector<Camera*> cameras, std::uint32_t deviceKey,
                         std::uint32_t groupKey, std::uint32_t groupMask)
    : m_impl(std::make_unique<Impl>()) {
    if (cameras.empty()) {
        throw std::invalid_argument("a camera group needs at least one camera");
    }
    // A camera listed twice would be asked for two frames per set, and they could not be of one
    // trigger.
    std::unordered_set<const Camera*> seen;
    for (const Camera* camera : cameras) {
        if (camera == nullptr) {
            throw std::invalid_argument("a camera group's camera is null");
        }
        if (!seen.insert(camera).second) {
            throw std::invalid_argument("camera " + NameOf(*camera) + " is in the group twice");
        }
    }
    if (groupMask == 0) {
        throw std::invalid_argument("a group mask of 0 matches no device");
    }
    m_impl->cameras = std::move(cameras);
    // No action time is stored here; TriggerAt puts one into a copy.
    m_impl->command = ActionCommand{deviceKey, groupKey, groupMask, std::nullopt};
    m_impl->counts.resize(m_impl->cameras.size());
}

CameraGroup::~CameraGroup() = default;
CameraGroup::CameraGroup(CameraGroup&&) noexcept = default;
CameraGroup& CameraGroup::operator=(CameraGroup&&) noexcept = default;

const std::vector<Camera*>& CameraGroup::Cameras() const { return m_impl->cameras; }

ActionCommand CameraGroup::Command() const { return m_impl->command; }

std::vector<GroupMember> CameraGroup::Arm() {
    // Checked whole first, so that a group that cannot be armed changes no camera.
    for (Camera* camera : m_impl->cameras) {
        // Read-only access is not enough, because arming writes features.
        const std::shared_ptr<Detail::CameraDevice> device = Detail::CameraAccess::Device(*camera);
        if (!device->IsOpen() || device->OpenedReadOnly()) {
            throw std::logic_error("camera " + NameOf(*camera) +
                                   " is not open with control: a group arms only such cameras");
        }
        for (const char* feature : {"ActionDeviceKey", "ActionGroupKey", "ActionGroupMask",
                                    "TriggerSource", "TriggerMode"}) {
            if (!Reads(*camera, feature)) {
                throw FeatureMissing(std::string(feature) + " (camera " + NameOf(*camera) +
                                     " has no action commands)");
            }
        }
    }
    std::vector<GroupMember> members;
    // Stays true only while every camera so far has PTP on; one without it puts the whole group on
    // frame counts, since its timestamps cannot be compared with the others.
    bool allPtp = true;
    for (Camera* camera : m_impl->cameras) {
        const std::string name = NameOf(*camera);
        try {
            // The selector goes first: the group key and mask written below belong to the action
            // signal it selects. A device without a selector is written directly.
            if (Reads(*camera, "ActionSelector")) {
                camera->SetFeatureText("ActionSelector", kActionSelector);
            }
            camera->SetFeatureNumber("ActionDeviceKey", m_impl->command.deviceKey);
            camera->SetFeatureNumber("ActionGroupKey", m_impl->command.groupKey);
            camera->SetFeatureNumber("ActionGroupMask", m_impl->command.groupMask);
            // Likewise chosen before the source and the mode, which apply to the selected trigger.
            if (Reads(*camera, "TriggerSelector")) {
                camera->SetFeatureText("TriggerSelector", "FrameStart");
            }
            camera->SetFeatureText("TriggerSource", kActionSource);
            camera->SetFeatureText("TriggerMode", "On");
        } catch (const FeatureMissing&) {
            // Passed on as it is, ahead of the handlers below, so that callers can still catch
            // this type.
            throw;
        } catch (const std::invalid_argument& e) {
            // This type and out_of_range derive from logic_error, so they are caught before it;
            // each is thrown again as its own type with the camera's name added.
            throw std::invalid_argument("camera " + name + ": " + e.what());
        } catch (const std::out_of_range& e) {
            throw std::out_of_range("camera " + name + ": " + e.what());
        } catch (const std::logic_error& e) {
            throw std::logic_error("camera " + name + ": " + e.what());
        }
        GroupMember member{name, false, "the device has no PTP"};
        // The first name pair the device has is used, and the break below ends the search even if
        // turning PTP on failed.
        for (const auto& [enable, status] :
             {std::pair{"PtpEnable", "PtpStatus"}, std::pair{"GevIEEE1588", "GevIEEE1588Status"}}) {
            if (!Reads(*camera, enable)) {
                continue;
            }
            try {
                camera->SetFeatureText(enable, "true");
                member.ptp = true;
                member.ptpStatus = Reads(*camera, status) ? camera->GetFeatureText(status)
                                                          : "on, its state unknown";
            } catch (const std::exception& e) {
                // A failure here does not stop the arming: it is reported in the member's status,
                // and the group can still match its sets by frame count.
                member.ptpStatus = std::string("PTP could not be turned on: ") + e.what();
            }
            break;
        }
        allPtp = allPtp && member.ptp;
        members.push_back(std::move(member));
    }
    m_impl->armed = true;
    m_impl->ptp = allPtp;
    // Forgets the first frame ids of an earlier arming, so that counting starts again at each
    // camera's next frame.
    m_impl->counts.assign(m_impl->cameras.size(), {});
    m_impl->sets = 0;
    return members;
}

ActionReport CameraGroup::Trigger(std::chrono::milliseconds ackTimeout) {
    return Fire(m_impl->command, ackTimeout);
}

ActionReport CameraGroup::TriggerAt(std::uint64_t actionTime,
                                    std::chrono::milliseconds ackTimeout) {
    // Changed in a copy, so that a later Trigger does not inherit this time.
    ActionCommand command = m_impl->command;
    command.actionTime = actionTime;
    return Fire(command, ackTimeout);
}

ActionReport CameraGroup::Fire(const ActionCommand& command, std::chrono::milliseconds ackTimeout) {
    // Before Arm the devices may hold other keys or another trigger source, and the command would
    // not start them.
    if (!m_impl->armed) {
        throw std::logic_error("the camera group is not armed: call Arm first");
    }
    // A group of simulated cameras alone needs no camera network, nor its wait for answers.
    const bool network =
        std::any_of(m_impl->cameras.begin(), m_impl->cameras.end(), [](const Camera* camera) {
            return Detail::CameraAccess::Device(*camera)->Describe().info.transport !=
                   Transport::Simulated;
        });
    if (network) {
        return SendActionCommand(command, ackTimeout);
    }
    // Nothing is waited for on this path, yet a timeout of zero or less is refused all the same.
    if (ackTimeout.count() <= 0) {
        throw std::invalid_argument("an action command's acknowledgement timeout must be above 0");
    }
    ActionReport report;
    report.acknowledgements = Detail::InProcessAcknowledgements(command);
    return report;
}

std::vector<Frame> CameraGroup::GrabSet(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole set: each grab gets what the earlier ones left over, not the full
    // timeout again.
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::size_t n = m_impl->cameras.size();
    std::vector<Frame> set(n);
    std::vector<std::uint64_t> keys(n, 0);

    auto remaining = [&] {
        // Held at zero once the deadline has passed, so that no negative timeout reaches
        // GrabFrame.
        return std::max(
            std::chrono::milliseconds(0),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    // A camera's next frame, or false once the time is up.
    auto next = [&](std::size_t i) {
        // Only a timeout becomes false; other errors leave GrabSet. The key is updated after a
        // successful grab, so that keys[i] describes the frame in set[i].
        try {
            set[i] = m_impl->cameras[i]->GrabFrame(remaining());
        } catch (const GrabTimeout&) {
            return false;
        }
        keys[i] =
            m_impl->ptp ? set[i].Timestamp() : m_impl->counts[i].Of(set[i].FrameId(), m_impl->sets);
        return true;
    };
    auto timedOut = [&](const std::vector<std::size_t>& missing) {
        std::vector<std::string> names;
        names.reserve(missing.size());
        for (std::size_t i : missing) {
            names.push_back(NameOf(*m_impl->cameras[i]));
        }
        return GrabTimeout("no frame of the group's set from " + Join(names) + " within " +
                           std::to_string(timeout.count()) + " ms");
    };

    // A camera that times out does not end the pass; the others are still asked with the time
    // left, so that the error can name all that gave nothing.
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < n; ++i) {
        if (!next(i)) {
            missing.push_back(i);
        }
    }
    if (!missing.empty()) {
        throw timedOut(missing);
    }
    // Frame counts must agree exactly; PTP timestamps of one trigger may differ by up to the
    // tolerance.
    const std::uint64_t tolerance =
        m_impl->ptp
            ? static_cast<std::uint64_t>(std::chrono::nanoseconds(kTimestampTolerance).count())
            : 0;
    // Passes over the frames older than the newest until every camera's frame is of one trigger.
    for (std::vector<std::size_t> older = Detail::OlderThanSet(keys, tolerance); !older.empty();
         older = Detail::OlderThanSet(keys, tolerance)) {
        // Each older frame is replaced by its camera's next one. With counts 5, 7, 7 the first
        // camera grabs until it reaches 7; should it jump to 8, the other two become the older
        // ones.
        missing.clear();
        for (std::size_t i : older) {
            if (!next(i)) {
                missing.push_back(i);
            }
        }
        if (!missing.empty()) {
            throw timedOut(missing);
        }
    }
    // With a tolerance of 0 all keys are equal here, so the first stands for the set: after a set
    // at count 7 the next is 8.
    if (!m_impl->ptp) {
        m_impl->sets = keys.front() + 1;
    }
    return set;
}

}  // namespace Orvix
