// The one stream of a camera and where its frames go: every frame to the host's queue while the
// host acquires, the last few to the views, and the counts of both. Frames are handed over on the
// thread that finished them (the transport's); a watch thread, a few times a second whatever the
// frame rate, tells a loss while the stream is quiet.
//
// Thread-safety: every member may be called from any thread. Start and Stop are the camera's to
// call under its turn, one at a time; the waits (HostFrame, After) hold no lock of the camera's.
// The frames' lock is the class's own and is never held while calling out, but for the stream's
// Stop, which waits for a hand-over under way.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvixCamera.h"
#include "core/Backend.h"

namespace Orvix::Detail {

// A consumer of every frame beside the host's queue and the views (a recording). Offer is called
// on the thread that hands the frame over, in order, for every frame complete or not: it keeps
// the shared buffer or lets it go, and neither blocks nor copies. Ended is called once the device
// is lost (`destroyed` false) or the camera object destroyed (true).
class FrameConsumer {
  public:
    virtual ~FrameConsumer() = default;
    virtual void Offer(const std::shared_ptr<const FrameBuffer>& frame) = 0;
    virtual void Ended(bool destroyed) = 0;
};

class FrameDelivery {
  public:
    FrameDelivery() = default;
    ~FrameDelivery();
    FrameDelivery(const FrameDelivery&) = delete;
    FrameDelivery& operator=(const FrameDelivery&) = delete;

    // Hands the stream's frames over from now on. The watch asks `backend` whether the device is
    // gone, and to probe it while the stream is quiet; `lost` is called once it is gone.
    void Start(std::shared_ptr<Orvix::Detail::Stream> stream, Orvix::Detail::Backend& backend,
               std::function<void()> lost);
    // Ends the stream's hand-overs and its watch; false when none was running.
    bool Stop();
    bool Running() const { return m_stream != nullptr; }

    // The host's queue: opened empty by its AcquisitionStart, closed and emptied by its stop.
    void OpenHost();
    void CloseHost();
    // The frame at the front of the host's queue, waiting at most `timeout`: null on a timeout;
    // `stopped` when the queue was closed or the device lost with no frame left.
    std::shared_ptr<const FrameBuffer> HostFrame(std::chrono::milliseconds timeout,
                                                 bool& stopped) const;
    // Takes `frame` off the front of the host's queue; `counted` for one handed to the host.
    void Take(const std::shared_ptr<const FrameBuffer>& frame, bool counted);

    // The device is gone: waits end, and frames that still come are no one's. Clear starts anew.
    void TellLost();
    void ClearLost();
    // The camera object is being destroyed: views see it gone. False when it was already.
    bool Retire();
    bool Gone() const;

    // The oldest of the last kViewBacklog frames delivered after `sequence`, waiting at most
    // `timeout`; null when none came or the camera is gone. `lost` tells a lost device.
    std::shared_ptr<const FrameBuffer> After(std::uint64_t sequence,
                                             std::chrono::milliseconds timeout, bool& lost) const;

    // Consumers are offered each frame from now on; after RemoveConsumer returns, nothing more.
    void AddConsumer(std::shared_ptr<FrameConsumer> consumer);
    void RemoveConsumer(const FrameConsumer* consumer);

    std::uint64_t FrameCount() const { return m_frames; }
    std::uint64_t IncompleteFrameCount() const { return m_incomplete; }
    std::uint64_t DroppedFrameCount() const { return m_dropped; }
    void CountTrigger() { ++m_triggers; }
    std::uint64_t SoftwareTriggerCount() const { return m_triggers; }
    // Never waits for the camera: a call waiting on a lost device does not hold it up.
    StreamStatistics Statistics() const;

  private:
    void Deliver(std::shared_ptr<FrameBuffer> frame);
    void Offer(const std::shared_ptr<const FrameBuffer>& frame);
    void EndConsumers(bool destroyed);
    void Watch(Orvix::Detail::Backend& backend, const std::function<void()>& lost);

    // Set and cleared by Start and Stop only.
    std::shared_ptr<Orvix::Detail::Stream> m_stream;
    std::thread m_watch;
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_stopWatch = false;
    // When the last frame came, as steady clock ticks.
    std::atomic<std::int64_t> m_lastFrame{0};

    // What the stream hands over, under m_mutex.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::deque<std::shared_ptr<const FrameBuffer>> m_hostQueue;
    bool m_hostOpen = false;
    std::shared_ptr<const FrameBuffer> m_newest;
    // The last kViewBacklog frames, the newest last.
    std::deque<std::shared_ptr<const FrameBuffer>> m_recent;
    std::uint64_t m_sequence = 0;
    bool m_lost = false;
    bool m_gone = false;

    // Held while offering a frame: a consumer removed is offered nothing after.
    std::mutex m_consumersMutex;
    std::vector<std::shared_ptr<FrameConsumer>> m_consumers;

    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_frames{0};
    std::atomic<std::uint64_t> m_incomplete{0};
    std::atomic<std::uint64_t> m_received{0};
    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<std::uint64_t> m_triggers{0};

    // The stream whose transport counts the statistics read, and the sum of the streams before
    // it, under m_statisticsMutex.
    mutable std::mutex m_statisticsMutex;
    std::shared_ptr<Orvix::Detail::Stream> m_counted;
    Orvix::Detail::TransportCounts m_pastCounts;
};

}  // namespace Orvix::Detail
