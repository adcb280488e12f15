// Cameras in step: a group arms its cameras for one action, fires it, and hands back one frame a
// camera of the same trigger; simulated cameras take the action in-process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrvixCamera.h"
#include "group/SetMatching.h"

namespace {

using namespace std::chrono_literals;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Three simulated cameras of their own, open, not yet acquiring.
class Group : public testing::Test {
  protected:
    void SetUp() override {
        for (std::uint32_t index = 1; index <= 3; ++index) {
            m_owned.push_back(std::make_unique<Orvix::Camera>(index));
            m_owned.back()->Open();
            m_cameras.push_back(m_owned.back().get());
        }
    }
    void StartAll() {
        for (Orvix::Camera* camera : m_cameras) {
            camera->AcquisitionStart();
        }
    }
    std::vector<std::unique_ptr<Orvix::Camera>> m_owned;
    std::vector<Orvix::Camera*> m_cameras;
};

TEST_F(Group, IsRefusedForNoCameraANullOneTheSameTwiceOrAMaskOfNone) {
    struct Case {
        const char* what;
        std::vector<Orvix::Camera*> cameras;
        std::uint32_t mask;
        const char* reason;
    };
    const Case cases[] = {
        {"none", {}, 1, "at least one camera"},
        {"null", {m_cameras[0], nullptr}, 1, "null"},
        {"twice", {m_cameras[0], m_cameras[1], m_cameras[0]}, 1, "21030001 is in the group twice"},
        {"mask 0", m_cameras, 0, "group mask of 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Orvix::CameraGroup group(c.cameras, Orvix::CameraGroup::kDefaultDeviceKey,
                                     Orvix::CameraGroup::kDefaultGroupKey, c.mask);
            ADD_FAILURE() << "the group was made";
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(Has(e.what(), c.reason)) << e.what();
        }
    }
}

TEST_F(Group, ArmsEveryCameraForTheActionWithItsClockOn) {
    Orvix::CameraGroup group(m_cameras, 0x11223344u, 7, 0x5);
    const std::vector<Orvix::GroupMember> members = group.Arm();
    ASSERT_EQ(members.size(), 3u);
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        Orvix::Camera& camera = *m_cameras[i];
        EXPECT_EQ(members[i].camera, camera.GetDeviceSerialNumber());
        EXPECT_TRUE(members[i].ptp);
        EXPECT_EQ(members[i].ptpStatus, "Slave");
        EXPECT_EQ(camera.GetFeatureNumber("ActionDeviceKey"), 0x11223344);
        EXPECT_EQ(camera.GetFeatureNumber("ActionGroupKey"), 7);
        EXPECT_EQ(camera.GetFeatureNumber("ActionGroupMask"), 5);
        EXPECT_EQ(camera.GetTriggerSelector(), "FrameStart");
        EXPECT_EQ(camera.GetTriggerSource(), "Action1");
        EXPECT_TRUE(camera.GetTriggerMode());
    }
}

// Checked whole before any camera is written: a group that cannot be armed changes nothing.
TEST_F(Group, ACameraThatCannotBeArmedIsNamedAndNoCameraIsChanged) {
    Orvix::Camera readOnly(7);
    readOnly.Open(Orvix::AccessMode::ReadOnly);
    Orvix::Camera closed(8);
    for (Orvix::Camera* odd : {&readOnly, &closed}) {
        SCOPED_TRACE(odd->GetDeviceSerialNumber());
        Orvix::CameraGroup group({m_cameras[0], odd});
        try {
            group.Arm();
            ADD_FAILURE() << "the group was armed";
        } catch (const std::logic_error& e) {
            EXPECT_TRUE(Has(e.what(), odd->GetDeviceSerialNumber() + " is not open with control"))
                << e.what();
        }
        EXPECT_FALSE(m_cameras[0]->GetTriggerMode());
        EXPECT_EQ(m_cameras[0]->GetTriggerSource(), "Software");
        EXPECT_THROW(group.Trigger(), std::logic_error) << "triggered unarmed";
    }
}

TEST_F(Group, EachTriggerGivesOneSetOfFramesTakenTogether) {
    Orvix::CameraGroup group(m_cameras);
    group.Arm();
    StartAll();
    // Armed and acquiring, the cameras wait for the action.
    try {
        group.GrabSet(200ms);
        ADD_FAILURE() << "a set came without a trigger";
    } catch (const Orvix::GrabTimeout& e) {
        EXPECT_TRUE(Has(e.what(), "21030001, 21030002, 21030003")) << e.what();
    }
    for (int trigger = 1; trigger <= 5; ++trigger) {
        SCOPED_TRACE(trigger);
        const Orvix::ActionReport report = group.Trigger();
        ASSERT_EQ(report.Answered(), 3u);
        for (const Orvix::ActionAcknowledgement& ack : report.acknowledgements) {
            EXPECT_TRUE(ack.Succeeded());
            EXPECT_EQ(ack.statusName, "GEV_STATUS_SUCCESS");
            EXPECT_EQ(ack.interfaceName, "in-process");
        }
        const std::vector<Orvix::Frame> set = group.GrabSet(3s);
        ASSERT_EQ(set.size(), 3u);
        for (const Orvix::Frame& frame : set) {
            EXPECT_EQ(frame.FrameId(), static_cast<std::uint64_t>(trigger));
            // One command reaches the simulated devices at one moment, however slowly the
            // process takes it to each in turn: their frames carry one trigger time.
            EXPECT_EQ(frame.Timestamp(), set[0].Timestamp());
        }
    }
}

// Devices armed with other keys, or in no group the mask names, take no notice.
TEST_F(Group, AnActionReachesOnlyTheCamerasItsKeysAddress) {
    Orvix::CameraGroup left({m_cameras[0], m_cameras[1]}, 0x1000, 1, 0x1);
    Orvix::CameraGroup right({m_cameras[2]}, 0x1000, 2, 0x1);
    left.Arm();
    right.Arm();
    StartAll();
    EXPECT_EQ(left.Trigger().Answered(), 2u);
    EXPECT_EQ(left.GrabSet(3s).size(), 2u);
    EXPECT_THROW(right.GrabSet(200ms), Orvix::GrabTimeout);

    // The same keys with a mask the right camera's does not share reach another camera only.
    Orvix::Camera other(9);
    other.Open();
    Orvix::CameraGroup masked({&other}, 0x1000, 2, 0x2);
    masked.Arm();
    other.AcquisitionStart();
    const Orvix::ActionReport report = masked.Trigger();
    ASSERT_EQ(report.Answered(), 1u);
    EXPECT_EQ(report.acknowledgements[0].serial, other.GetDeviceSerialNumber());
    EXPECT_EQ(masked.GrabSet(3s).size(), 1u);
    EXPECT_THROW(right.GrabSet(200ms), Orvix::GrabTimeout);
    EXPECT_EQ(right.Trigger().Answered(), 1u);
    EXPECT_EQ(right.GrabSet(3s).size(), 1u);
}

// A camera that was not acquiring when the first action came gives its first frame for the
// second; the set pairs it with the others' second frames, passing their first over.
TEST_F(Group, AFrameOfAnEarlierTriggerIsPassedOver) {
    Orvix::CameraGroup group(m_cameras);
    group.Arm();
    m_cameras[0]->AcquisitionStart();
    m_cameras[1]->AcquisitionStart();
    group.Trigger();
    // Later than the tolerance, so that the devices' clocks tell the triggers apart.
    std::this_thread::sleep_for(20ms);
    m_cameras[2]->AcquisitionStart();
    group.Trigger();
    const std::vector<Orvix::Frame> set = group.GrabSet(3s);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[0].FrameId(), 2u);
    EXPECT_EQ(set[1].FrameId(), 2u);
    EXPECT_EQ(set[2].FrameId(), 1u);
}

// A scheduled action comes at its time of the devices' clocks; one whose time has passed is
// refused by each device with its status.
TEST_F(Group, AScheduledActionInThePastIsLate) {
    Orvix::CameraGroup group(m_cameras);
    group.Arm();
    StartAll();
    const Orvix::ActionReport report = group.TriggerAt(1);
    ASSERT_EQ(report.Answered(), 3u);
    for (const Orvix::ActionAcknowledgement& ack : report.acknowledgements) {
        EXPECT_EQ(ack.statusName, "GEV_STATUS_ACTION_LATE");
    }
    EXPECT_THROW(group.GrabSet(200ms), Orvix::GrabTimeout);

    // The simulated devices' clock is the host's steady clock.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    const auto at = static_cast<std::uint64_t>(now) + 50'000'000u;
    ASSERT_EQ(group.TriggerAt(at).Answered(), 3u);
    for (const Orvix::Frame& frame : group.GrabSet(3s)) {
        EXPECT_GE(frame.Timestamp(), at);
    }
}

TEST(SetMatching, FramesOlderThanTheNewestSetArePassedOver) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> keys;
        std::uint64_t tolerance;
        std::vector<std::size_t> older;
    };
    const Case cases[] = {
        {"one set by counts", {4, 4, 4}, 0, {}},
        {"one camera behind by counts", {3, 4, 4}, 0, {0}},
        {"two behind", {2, 4, 3}, 0, {0, 2}},
        {"timestamps within the tolerance", {1000, 1900, 1500}, 1000, {}},
        {"timestamps outside it", {1000, 3000, 1500}, 1000, {0, 2}},
        {"a newest near zero", {0, 5}, 1000, {}},
        {"no cameras", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Orvix::Detail::OlderThanSet(c.keys, c.tolerance), c.older);
    }
}

TEST(SetMatching, ACameraCountsItsFramesFromTheSetItJoinedAt) {
    Orvix::Detail::FrameCount early;
    EXPECT_EQ(early.Of(17, 0), 0u);
    EXPECT_EQ(early.Of(18, 1), 1u);
    // A lost frame shows as a gap in the ids.
    EXPECT_EQ(early.Of(20, 2), 3u);
    Orvix::Detail::FrameCount late;
    EXPECT_EQ(late.Of(1, 3), 3u);
    EXPECT_EQ(late.Of(2, 4), 4u);
}

}  // namespace
