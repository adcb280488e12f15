/*
 * Takes frames from a running stream and hands them on three ways: a bounded queue the host
 * empties, a short backlog that After reads by sequence number, and direct calls to registered
 * consumers. Start hooks Deliver to the stream and launches a watch thread that looks for a lost
 * device; Stop undoes both. The queues and the lost and gone flags share m_mutex, whose waiters
 * are woken through m_arrived, while consumers, transport counts and the watch's stop flag each
 * have a mutex of their own.
 */
#include "core/FrameDelivery.h"

#include <algorithm>
#include <utility>

namespace Orvix::Detail {

namespace {

// The flag is sticky: once one stream has reported packet counts, the sum keeps saying so.
void Add(Orvix::Detail::TransportCounts& sum, const Orvix::Detail::TransportCounts& counts) {
    sum.underruns += counts.underruns;
    sum.hasPacketCounts = sum.hasPacketCounts || counts.hasPacketCounts;
    sum.packetsResent += counts.packetsResent;
    sum.packetsMissing += counts.packetsMissing;
}

std::int64_t Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

// A std::thread destroyed while joinable ends the process, so the watch has to be joined first.
FrameDelivery::~FrameDelivery() { Stop(); }

// Stop must come between two Starts, even after a loss ended the watch by itself: assigning to a
// thread that is still joinable terminates the process. The backend is held by reference and must
// outlive the watch.
void FrameDelivery::Start(std::shared_ptr<Orvix::Detail::Stream> stream,
                          Orvix::Detail::Backend& backend, std::function<void()> lost) {
    m_stream = std::move(stream);
    {
        const std::lock_guard<std::mutex> statistics(m_statisticsMutex);
        m_counted = m_stream;
    }
    // Set before any frame comes, so that the quiet time is measured from the start and not from
    // an earlier stream.
    m_lastFrame = Now();
    m_stream->Start([this](std::shared_ptr<FrameBuffer> frame) { Deliver(std::move(frame)); });
    m_stopWatch = false;
    m_watch = std::thread([this, &backend, lost = std::move(lost)] { Watch(backend, lost); });
}

void FrameDelivery::Watch(Orvix::Detail::Backend& backend, const std::function<void()>& lost) {
    constexpr std::chrono::milliseconds kSlice{100};
    // A stream quiet this long asks the device whether it still answers: slow frames are not a
    // lost camera, a control channel that does not answer is.
    constexpr std::chrono::seconds kQuiet{1};
    using Clock = std::chrono::steady_clock;
    auto probed = Clock::now();
    std::unique_lock<std::mutex> lock(m_watchMutex);
    // A timed-out wait yields false and runs one check; true means Stop set the flag. The lock is
    // released during the check, so Stop can set the flag while a backend call is running.
    while (!m_watchWake.wait_for(lock, kSlice, [&] { return m_stopWatch; })) {
        lock.unlock();
        if (backend.Lost()) {
            // The transport says the device is gone: waits on its frames end now.
            TellLost();
            lost();
            return;
        }
        const auto now = Clock::now();
        // Quiet counts from the later of the last frame and the last probe. With a frame every 5
        // s, the device is probed about once a second in between.
        const auto heard = std::max(probed, Clock::time_point(Clock::duration(m_lastFrame)));
        if (now - heard >= kQuiet) {
            // No result is read here: a loss shows through Lost() on a later slice.
            backend.Probe();
            probed = Clock::now();
        }
        lock.lock();
    }
}

void FrameDelivery::Deliver(std::shared_ptr<FrameBuffer> frame) {
    const std::int64_t now = Now();
    m_lastFrame = now;
    if (frame->hostTimestamp == 0) {
        frame->hostTimestamp =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::duration(now))
                                           .count());
    }
    // A second reference, because the first is moved into m_newest below and consumers are called
    // only after m_mutex is released.
    std::shared_ptr<const FrameBuffer> offered = frame;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lost) {
            // Frames are no one's once the loss is told.
            return;
        }
        if (!frame->complete) {
            ++m_incomplete;
        } else {
            m_bytes += frame->size;
            ++m_received;
        }
        // Incomplete frames are numbered and queued too; only the byte and received counts leave
        // them out. Stop does not reset the number, so it keeps rising from one stream to the
        // next.
        frame->sequence = ++m_sequence;
        if (m_hostOpen) {
            m_hostQueue.push_back(frame);
            if (m_hostQueue.size() > Camera::kQueuedFrames) {
                // The host fell behind: it loses its own oldest frame, no one else's.
                m_hostQueue.pop_front();
                ++m_dropped;
            }
        }
        m_recent.push_back(frame);
        if (m_recent.size() > kViewBacklog) {
            m_recent.pop_front();
        }
        m_newest = std::move(frame);
    }
    m_arrived.notify_all();
    Offer(offered);
}

// The mutex is held through the calls, so a consumer must not add or remove consumers from inside
// Offer or Ended: that would deadlock.
void FrameDelivery::Offer(const std::shared_ptr<const FrameBuffer>& frame) {
    const std::lock_guard<std::mutex> lock(m_consumersMutex);
    for (const std::shared_ptr<FrameConsumer>& consumer : m_consumers) {
        consumer->Offer(frame);
    }
}

void FrameDelivery::EndConsumers(bool destroyed) {
    const std::lock_guard<std::mutex> lock(m_consumersMutex);
    for (const std::shared_ptr<FrameConsumer>& consumer : m_consumers) {
        consumer->Ended(destroyed);
    }
}

void FrameDelivery::AddConsumer(std::shared_ptr<FrameConsumer> consumer) {
    const std::lock_guard<std::mutex> lock(m_consumersMutex);
    m_consumers.push_back(std::move(consumer));
}

void FrameDelivery::RemoveConsumer(const FrameConsumer* consumer) {
    const std::lock_guard<std::mutex> lock(m_consumersMutex);
    m_consumers.erase(std::remove_if(m_consumers.begin(), m_consumers.end(),
                                     [&](const auto& held) { return held.get() == consumer; }),
                      m_consumers.end());
}

bool FrameDelivery::Stop() {
    if (m_stream == nullptr) {
        return false;
    }
    // The move leaves m_stream null, which makes a repeated Stop return false.
    const std::shared_ptr<Orvix::Detail::Stream> stream = std::move(m_stream);
    {
        const std::lock_guard<std::mutex> lock(m_watchMutex);
        m_stopWatch = true;
    }
    m_watchWake.notify_all();
    stream->Stop();
    if (m_watch.joinable()) {
        m_watch.join();
    }
    {
        const std::lock_guard<std::mutex> statistics(m_statisticsMutex);
        // Adding the final counts and dropping m_counted under one lock keeps Statistics from
        // counting this stream twice or missing it.
        Add(m_pastCounts, stream->Counts());
        m_counted.reset();
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The host's queue is left alone, so frames already queued can still be fetched.
    m_newest.reset();
    m_recent.clear();
    return true;
}

void FrameDelivery::OpenHost() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_hostQueue.clear();
    m_hostOpen = true;
}

void FrameDelivery::CloseHost() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_hostOpen = false;
        m_hostQueue.clear();
    }
    m_arrived.notify_all();
}

// Peeks without removing; Take removes. A null result with stopped false is a timeout, with
// stopped true a closed host or a loss.
std::shared_ptr<const FrameBuffer> FrameDelivery::HostFrame(std::chrono::milliseconds timeout,
                                                            bool& stopped) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    stopped = false;
    if (!m_arrived.wait_for(lock, timeout,
                            [&] { return !m_hostQueue.empty() || !m_hostOpen || m_lost; })) {
        return nullptr;
    }
    // Frames that came before a loss are still the host's.
    if (m_hostQueue.empty()) {
        stopped = true;
        return nullptr;
    }
    return m_hostQueue.front();
}

void FrameDelivery::Take(const std::shared_ptr<const FrameBuffer>& frame, bool counted) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The queue may have overflowed since HostFrame and already dropped this frame; the
        // comparison keeps a newer one from being popped in its place.
        if (!m_hostQueue.empty() && m_hostQueue.front() == frame) {
            m_hostQueue.pop_front();
        }
    }
    if (counted) {
        ++m_frames;
    }
}

void FrameDelivery::TellLost() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lost = true;
    }
    m_arrived.notify_all();
    EndConsumers(false);
}

// The flag outlasts Stop and Start: until it is cleared, Deliver discards every frame.
void FrameDelivery::ClearLost() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lost = false;
}

// Only the first call returns true and ends the consumers; nothing here resets m_gone.
bool FrameDelivery::Retire() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_gone) {
            return false;
        }
        m_gone = true;
        m_hostOpen = false;
        m_hostQueue.clear();
        m_recent.clear();
    }
    m_arrived.notify_all();
    EndConsumers(true);
    return true;
}

bool FrameDelivery::Gone() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_gone;
}

// Gives the oldest kept frame newer than the sequence. With 5, 6 and 7 kept, asking after 5 gives
// 6, and asking after 2 gives 5, the frames between having left the backlog.
std::shared_ptr<const FrameBuffer> FrameDelivery::After(std::uint64_t sequence,
                                                        std::chrono::milliseconds timeout,
                                                        bool& lost) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived.wait_for(lock, timeout, [&] {
        return m_gone || m_lost || (m_newest != nullptr && m_newest->sequence > sequence);
    });
    lost = m_lost && !m_gone;
    if (m_gone || m_newest == nullptr || m_newest->sequence <= sequence) {
        return nullptr;
    }
    for (const std::shared_ptr<const FrameBuffer>& frame : m_recent) {
        if (frame->sequence > sequence) {
            return frame;
        }
    }
    return m_newest;
}

StreamStatistics FrameDelivery::Statistics() const {
    StreamStatistics statistics;
    statistics.framesReceived = m_received;
    statistics.bytesReceived = m_bytes;
    statistics.framesIncomplete = m_incomplete;
    statistics.framesDropped = m_dropped;
    const std::lock_guard<std::mutex> lock(m_statisticsMutex);
    // Ended streams' totals plus the running one's, so the figures span restarts.
    Orvix::Detail::TransportCounts counts = m_pastCounts;
    if (m_counted != nullptr) {
        Add(counts, m_counted->Counts());
    }
    statistics.underruns = counts.underruns;
    statistics.hasPacketCounts = counts.hasPacketCounts;
    statistics.packetsResent = counts.packetsResent;
    statistics.packetsMissing = counts.packetsMissing;
    return statistics;
}

}  // namespace Orvix::Detail
