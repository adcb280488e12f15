// Watching cameras come and go, and why a listed camera cannot be opened: fake GigE Vision
// cameras and a discovery responder of the tests' own, in a private network namespace.
#include <arv.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "GvcpResponder.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The serial is a copy, so an entry stays valid after the callback returns; when is the moment of
// the callback, not of the change itself.
struct Heard {
    std::string serial;
    Orvix::CameraEvent event;
    Orvix::ZetGuid guid;
    Clock::time_point when;
};

// What a watch reported, for the test thread to wait on.
class Journal {
  public:
    // Called from the watch's callback while the test thread may be in Wait. The lock is dropped
    // before the notify so that the woken thread does not find the mutex still held here.
    void Add(const Orvix::CameraInfo& info, Orvix::CameraEvent event) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_heard.push_back({info.serial, event, info.guid, Clock::now()});
        }
        m_changed.notify_all();
    }
    // The first report of `serial` with `event`, waiting at most `limit`.
    std::optional<Heard> Wait(const std::string& serial, Orvix::CameraEvent event,
                              Clock::duration limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Heard> found;
        // The predicate runs before the first sleep and scans from the start, so a report that
        // came before the call counts as well. The match is copied out under the lock, as a later
        // push_back may move the vector's storage. On timeout the result is empty.
        m_changed.wait_for(lock, limit, [&] {
            for (const Heard& heard : m_heard) {
                if (heard.serial == serial && heard.event == event) {
                    found = heard;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Does not wait: it counts what has been reported so far, so a count of 0 is final only once
    // the watch is gone.
    int Count(const std::string& serial, Orvix::CameraEvent event) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        int count = 0;
        for (const Heard& heard : m_heard) {
            count += heard.serial == serial && heard.event == event ? 1 : 0;
        }
        return count;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Heard> m_heard;
};

// The pointer goes into the given vector and dies when that vector is assigned anew or destroyed.
// Null when the serial is not listed; of duplicates, the first is taken.
const Orvix::CameraInfo* BySerial(const std::vector<Orvix::CameraInfo>& cameras,
                                  const std::string& serial) {
    for (const Orvix::CameraInfo& info : cameras) {
        if (info.serial == serial) {
            return &info;
        }
    }
    return nullptr;
}

class Watch : public testing::Test {
  protected:
    void SetUp() override { ORVIX_REQUIRE_PRIVATE_NETWORK(); }
};

// Passed as the watch's period; with it kLimit comes to 2300 ms, the longest a change may take to
// be reported.
constexpr auto kPeriod = 1000ms;
// The period plus a second, and a little for the scheduler: a round (Aravis's discovery) itself
// takes about a second.
constexpr auto kLimit = kPeriod + 1s + 300ms;

TEST_F(Watch, FirstRoundAnnouncesThoseThereThenArrivalsAndDepartures) {
    ArvGvFakeCamera* present = arv_gv_fake_camera_new("127.0.0.2", "ORVX-W0");
    ASSERT_NE(present, nullptr);
    Journal journal;
    // journal is declared before watch and so outlives it on the way out, a failed ASSERT
    // included; the callback holds the journal by reference.
    auto watch = Orvix::WatchCameras(
        [&](const Orvix::CameraInfo& info, Orvix::CameraEvent event) { journal.Add(info, event); },
        kPeriod);
    EXPECT_TRUE(journal.Wait("ORVX-W0", Orvix::CameraEvent::Arrived, kLimit)) << "first round";

    // Taken before the fake exists, so the measured delay includes its start-up and can only err
    // on the long side.
    const auto started = Clock::now();
    ArvGvFakeCamera* fake = arv_gv_fake_camera_new("127.0.0.5", "ORVX-W1");
    ASSERT_NE(fake, nullptr);
    ASSERT_TRUE(arv_gv_fake_camera_is_running(fake));
    const auto arrived = journal.Wait("ORVX-W1", Orvix::CameraEvent::Arrived, kLimit);
    ASSERT_TRUE(arrived) << "no arrival";
    EXPECT_LE(arrived->when - started, kLimit);

    const auto stopped = Clock::now();
    g_object_unref(fake);
    const auto departed = journal.Wait("ORVX-W1", Orvix::CameraEvent::Departed, kLimit);
    ASSERT_TRUE(departed) << "no departure";
    EXPECT_LE(departed->when - stopped, kLimit);
    EXPECT_EQ(departed->guid, arrived->guid);

    watch.reset();
    // Nothing more once the watch is gone, and the one that stayed never left.
    EXPECT_EQ(journal.Count("ORVX-W0", Orvix::CameraEvent::Departed), 0);
    // More than one round has run by now, and the camera that stayed was announced once: rounds
    // report changes, not the whole list.
    EXPECT_EQ(journal.Count("ORVX-W0", Orvix::CameraEvent::Arrived), 1);
    g_object_unref(present);
}

TEST_F(Watch, DestroyedFromItsOwnCallback) {
    ArvGvFakeCamera* fake = arv_gv_fake_camera_new("127.0.0.2", "ORVX-W2");
    ASSERT_NE(fake, nullptr);
    std::mutex mutex;
    std::condition_variable done;
    bool called = false;
    std::unique_ptr<Orvix::CameraWatch> watch;
    // Held while the watch is made: a callback that comes at once blocks on mutex until wait_for
    // releases it, by which time the assignment to watch is complete. Without it the callback
    // could reset watch before or during that assignment.
    std::unique_lock<std::mutex> lock(mutex);
    watch = Orvix::WatchCameras([&](const Orvix::CameraInfo&, Orvix::CameraEvent) {
        const std::lock_guard<std::mutex> inner(mutex);
        // The destructor runs inside the callback, so it cannot wait for that callback to return.
        // The two lines after it still use the lambda's captures, so the callable has to live
        // until the callback ends.
        watch.reset();
        called = true;
        done.notify_all();
    });
    EXPECT_TRUE(done.wait_for(lock, kLimit, [&] { return called; }));
    // wait_for holds the mutex again on return, so this read cannot overlap the callback's reset.
    EXPECT_EQ(watch, nullptr);
    lock.unlock();
    g_object_unref(fake);
}

TEST_F(Watch, FakesAreAvailableOnLoopbackAndHeldOnesInUse) {
    ArvGvFakeCamera* fake = arv_gv_fake_camera_new("127.0.0.3", "ORVX-S1");
    ASSERT_NE(fake, nullptr);
    auto cameras = Orvix::EnumerateCameras();
    const Orvix::CameraInfo* info = BySerial(cameras, "ORVX-S1");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->state, Orvix::CameraState::Available) << info->reason;
    EXPECT_EQ(info->reason, "");
    EXPECT_EQ(info->interfaceName, "lo");
    EXPECT_EQ(info->interfaceAddress.rfind("127.0.0.", 0), 0u) << info->interfaceAddress;

    auto holder = Orvix::CreateCamera(info->guid);
    // The holder stays open through the next enumeration, which is what turns the state to InUse.
    // The list is fetched anew because the entries already in hand do not follow the device.
    holder->Open();
    cameras = Orvix::EnumerateCameras();
    info = BySerial(cameras, "ORVX-S1");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->state, Orvix::CameraState::InUse);
    EXPECT_NE(info->reason, "");
    holder.reset();
    g_object_unref(fake);
}

TEST_F(Watch, ADeviceOnAnotherSubnetSaysSo) {
    const OrvixCameraTest::GvcpResponder responder("127.0.0.8", "192.168.5.10", "255.255.255.0",
                                                   "ORVX-NET1");
    ASSERT_TRUE(responder.Running());
    const auto cameras = Orvix::EnumerateCameras();
    EXPECT_GT(responder.Answered(), 0);
    const Orvix::CameraInfo* info = BySerial(cameras, "ORVX-NET1");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->transport, Orvix::Transport::GigEVision);
    EXPECT_EQ(info->state, Orvix::CameraState::OtherSubnet) << info->address;
    EXPECT_NE(info->reason.find("192.168.5.10"), std::string::npos) << info->reason;
    EXPECT_NE(info->reason.find("lo"), std::string::npos) << info->reason;
}

// Answers that are cut short or make no sense neither list a device nor upset one that answers
// properly.
TEST_F(Watch, MalformedAnswersAreIgnored) {
    ArvGvFakeCamera* fake = arv_gv_fake_camera_new("127.0.0.4", "ORVX-OK");
    ASSERT_NE(fake, nullptr);
    using Answer = OrvixCameraTest::GvcpResponder::Answer;
    // Both claim addresses on the loopback subnet, so a foreign subnet cannot explain their
    // absence from the list.
    const OrvixCameraTest::GvcpResponder truncated("127.0.0.6", "127.0.0.6", "255.0.0.0",
                                                   "ORVX-CUT", Answer::Truncated);
    const OrvixCameraTest::GvcpResponder garbage("127.0.0.7", "127.0.0.7", "255.0.0.0", "ORVX-BAD",
                                                 Answer::Garbage);
    ASSERT_TRUE(truncated.Running());
    ASSERT_TRUE(garbage.Running());
    const auto cameras = Orvix::EnumerateCameras();
    // Both did answer, so their absence below means the answers were dropped, not that discovery
    // missed the devices.
    EXPECT_GT(truncated.Answered(), 0);
    EXPECT_GT(garbage.Answered(), 0);
    EXPECT_EQ(BySerial(cameras, "ORVX-CUT"), nullptr);
    const Orvix::CameraInfo* info = BySerial(cameras, "ORVX-OK");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->state, Orvix::CameraState::Available) << info->reason;
    g_object_unref(fake);
}

// FORCEIP moves the device named, and only it, to an address on the interface's subnet.
TEST_F(Watch, AForcedAddressMovesTheDeviceNamedOntoTheSubnet) {
    const OrvixCameraTest::GvcpResponder moved("127.0.0.8", "192.168.5.10", "255.255.255.0",
                                               "ORVX-NET2");
    // The last argument gives this device an identity apart from the first, whose MAC address ends
    // in 58; the request picks its device by that address.
    const OrvixCameraTest::GvcpResponder other("127.0.0.9", "192.168.6.11", "255.255.255.0",
                                               "ORVX-NET3",
                                               OrvixCameraTest::GvcpResponder::Answer::Whole, 0x59);
    ASSERT_TRUE(moved.Running());
    ASSERT_TRUE(other.Running());
    auto cameras = Orvix::EnumerateCameras();
    const Orvix::CameraInfo* info = BySerial(cameras, "ORVX-NET2");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->state, Orvix::CameraState::OtherSubnet);
    EXPECT_EQ(info->macAddress, "02:00:4f:52:56:58");
    EXPECT_EQ(info->interfaceMask, "255.0.0.0");

    // Five octets instead of six in the MAC address, then an octet of 300 in the IP address.
    EXPECT_THROW(
        Orvix::ForceCameraAddress(*info, "02:00:4f:52:56", "127.0.0.8", "255.0.0.0", "0.0.0.0"),
        std::invalid_argument);
    EXPECT_THROW(Orvix::ForceCameraAddress(*info, "02:00:4f:52:56:58", "127.0.0.300", "255.0.0.0",
                                           "0.0.0.0"),
                 std::invalid_argument);
    Orvix::ForceCameraAddress(*info, "02:00:4f:52:56:58", "127.0.0.8", "255.0.0.0", "0.0.0.0");
    // Exactly one: the two refused calls above sent the device no request.
    EXPECT_EQ(moved.Forced(), 1);
    EXPECT_EQ(other.Forced(), 0);

    cameras = Orvix::EnumerateCameras();
    info = BySerial(cameras, "ORVX-NET2");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->address, "127.0.0.8");
    // On the subnet now; it answers no register read, being a stand-in.
    EXPECT_EQ(info->state, Orvix::CameraState::Unreachable) << info->reason;
    const Orvix::CameraInfo* unmoved = BySerial(cameras, "ORVX-NET3");
    ASSERT_NE(unmoved, nullptr);
    EXPECT_EQ(unmoved->address, "192.168.6.11");
    EXPECT_EQ(unmoved->state, Orvix::CameraState::OtherSubnet);
}

}  // namespace
