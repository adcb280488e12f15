// A recording under way: one consumer of each camera's stream, handing each frame's shared
// buffer to a queue bounded by frames and bytes; a writer thread of its own takes them off it,
// writes the data, then its index line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "OrvixCamera.h"
#include "OrvixRecording.h"
#include "core/CameraDevice.h"
#include "core/FrameDelivery.h"
#include "core/FrameMaker.h"
#include "files/FrameFiles.h"
#include "recording/ImageFiles.h"
#include "recording/RecordingHooks.h"
#include "recording/RecordingIndex.h"
#include "recording/RecordingMaker.h"

namespace Orvix::Detail {

namespace {

constexpr std::size_t kDefaultQueueBytes = std::size_t{256} << 20;
constexpr const char* kDiskSlow = "the disk did not keep up";
constexpr const char* kIncomplete = "the transport delivered it incomplete";

std::uint64_t NowNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Writes all of `size` bytes; the errno of the failure, or 0.
int WriteAll(int fd, const void* data, std::size_t size) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Without this, a write that takes nothing and reports no error would loop for ever.
        if (n == 0) return EIO;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// O_EXCL makes the call fail when the name exists, so a recording never writes into an earlier
// file. On failure it returns -1 with the reason in errno, which callers must read before another
// call changes it.
int OpenNew(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}

std::string FileName(std::uint64_t number, RecordingFormat format) {
    char name[40];
    // Number 1 gives frame-000001.png. Larger numbers grow wider, and even 20 digits need only 31
    // of the 40 bytes.
    std::snprintf(name, sizeof name, "frame-%06llu.%s", static_cast<unsigned long long>(number),
                  format == RecordingFormat::Png ? "png" : "tif");
    return name;
}

}  // namespace

class RecordingSession {
  public:
    RecordingSession(std::string directory, RecordingOptions options, std::size_t cameras)
        : m_directory(std::move(directory)),
          m_options(options),
          m_queueBytes(options.queueBytes != 0 ? options.queueBytes : kDefaultQueueBytes),
          m_accepted(cameras, 0),
          m_written(cameras, 0),
          m_waiting(cameras, 0) {}
    ~RecordingSession() { Stop(); }
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // One camera's side: what its delivery calls.
    class Source final : public FrameConsumer {
      public:
        // Holds the session by reference, so it must be detached before the session goes; Stop
        // does this through RemoveConsumer.
        Source(RecordingSession& session, std::uint32_t camera)
            : m_session(session), m_camera(camera) {}
        void Offer(const std::shared_ptr<const FrameBuffer>& frame) override {
            m_session.Offer(frame, m_camera);
        }
        void Ended(bool destroyed) override {
            m_session.End(RecordingEnd::CameraLost,
                          "camera " + std::to_string(m_camera) +
                              (destroyed ? ": its object was destroyed" : ": the device was lost"));
        }

      private:
        RecordingSession& m_session;
        std::uint32_t m_camera;
    };

    // Makes the index (and the raw data file); throws std::runtime_error.
    void OpenFiles() {
        // A throw from here on leaves any file already opened to the destructor, whose Stop
        // reaches CloseFiles.
        const std::string index = m_directory + "/" + kIndexFile;
        m_indexFd = OpenNew(index);
        if (m_indexFd < 0) {
            throw std::runtime_error("cannot make " + index + ": " + std::strerror(errno));
        }
        const std::string head = IndexHead(m_options.format);
        if (const int error = WriteAll(m_indexFd, head.data(), head.size()); error != 0) {
            throw std::runtime_error("cannot write " + index + ": " + std::strerror(error));
        }
        m_indexSize = head.size();
        if (m_options.format == RecordingFormat::Raw) {
            const std::string data = m_directory + "/" + kRawFile;
            m_dataFd = OpenNew(data);
            if (m_dataFd < 0) {
                throw std::runtime_error("cannot make " + data + ": " + std::strerror(errno));
            }
        }
    }

    void Begin(std::vector<std::shared_ptr<CameraDevice>> devices) {
        // Set before the thread starts, because the writer reads it to work out its deadline.
        m_started = std::chrono::steady_clock::now();
        m_writer = std::thread([this] { Write(); });
        for (std::size_t i = 0; i < devices.size(); ++i) {
            auto source = std::make_shared<Source>(*this, static_cast<std::uint32_t>(i));
            // Same index as in m_devices, which Stop relies on to pair each source with its
            // device.
            m_sources.push_back(source);
            // Frames may arrive from this camera at once, before the others are attached, so the
            // files and the writer must be ready by now.
            devices[i]->AddConsumer(source);
        }
        m_devices = std::move(devices);
    }

    // Does not wait for the disk: it queues a reference to the frame or drops it, holding the lock
    // only for the bookkeeping. The order of the checks decides what is counted: a frame after the
    // end or above its camera's limit is passed over silently, while an incomplete one, or one
    // with no room, is reported as dropped.
    void Offer(const std::shared_ptr<const FrameBuffer>& frame, std::uint32_t camera) {
        // Taken before the lock, so waiting for it does not shift the time.
        const std::uint64_t received = NowNs();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_end != RecordingEnd::Running) return;
            // Checked here too, as the writer may be busy with a file when the time runs out. No
            // notify is needed: the writer's own wait ends at the same moment.
            if (TimeUp()) {
                EndLocked(RecordingEnd::TimeLimit, {});
                return;
            }
            if (m_options.frameLimit != 0 && m_accepted[camera] >= m_options.frameLimit) return;
            if (!frame->complete) {
                DropLocked(kIncomplete, 1);
                return;
            }
            // The byte bound is waived when nothing is queued, so a frame larger than the whole
            // budget can still be recorded. With a budget of 100 MB, a 20 MB frame is dropped at
            // 90 MB queued, but a 120 MB frame is taken at 0. The frame being written still counts
            // in both bounds.
            if (m_waiting[camera] >= kRecordingBacklog ||
                (m_queuedBytes != 0 && m_queuedBytes + frame->size > m_queueBytes)) {
                DropLocked(kDiskSlow, 1);
                return;
            }
            m_queue.push_back({frame, camera, received});
            ++m_waiting[camera];
            ++m_accepted[camera];
            m_queuedBytes += frame->size;
        }
        m_wake.notify_one();
    }

    void End(RecordingEnd end, std::string detail) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            EndLocked(end, std::move(detail));
        }
        m_wake.notify_all();
        m_endedWake.notify_all();
    }

    // While held, the writer takes nothing off the queue, and a recording with frames waiting
    // cannot finish.
    void Hold(bool held) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_held = held;
        }
        m_wake.notify_all();
    }

    RecordingReport Progress() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_report;
    }

    // True once the writer has finished, not when the end was merely decided; false if the timeout
    // passes first.
    bool Wait(std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_endedWake.wait_for(lock, timeout,
                                    [&] { return m_report.end != RecordingEnd::Running; });
    }

    // The first call does the work; a second one at the same time blocks on m_stopMutex until it
    // is done, then gets the same final report. The order matters: ending first keeps new frames
    // out, detaching comes next, lifting a hold lets the writer drain the queue so that join can
    // return, and the files close only when the writer no longer uses them.
    RecordingReport Stop() {
        const std::lock_guard<std::mutex> stopping(m_stopMutex);
        if (!m_stopped) {
            m_stopped = true;
            End(RecordingEnd::Asked, {});
            for (std::size_t i = 0; i < m_devices.size(); ++i) {
                m_devices[i]->RemoveConsumer(m_sources[i].get());
            }
            m_devices.clear();
            Hold(false);
            if (m_writer.joinable()) m_writer.join();
            CloseFiles();
        }
        return Progress();
    }

  private:
    struct Waiting {
        std::shared_ptr<const FrameBuffer> frame;
        std::uint32_t camera;
        std::uint64_t received;
    };

    bool TimeUp() const {
        return m_options.timeLimit.count() > 0 &&
               std::chrono::steady_clock::now() - m_started >= m_options.timeLimit;
    }

    // Needs m_mutex held. The first reason wins: a Stop after a full disk leaves DiskFull in the
    // report. It wakes nobody, which is left to the caller.
    void EndLocked(RecordingEnd end, std::string detail) {
        if (m_end != RecordingEnd::Running) return;
        m_end = end;
        m_endDetail = std::move(detail);
    }

    // Needs m_mutex held. Keeps one entry for each reason: three frames dropped for a slow disk
    // give one entry with count 3.
    void DropLocked(const std::string& reason, std::uint64_t count) {
        if (count == 0) return;
        m_report.framesDropped += count;
        for (RecordingDrop& drop : m_report.drops) {
            if (drop.reason == reason) {
                drop.count += count;
                return;
            }
        }
        m_report.drops.push_back({reason, count});
    }

    // The writer's loop: frames in order until the recording has ended and its queue is empty.
    void Write() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Due when there is a frame it may take, or when the recording has ended and either
            // the queue is empty or no hold is on. A held writer with frames left goes on sleeping
            // even after the end.
            const auto due = [&] {
                return (!m_held && !m_queue.empty()) ||
                       (m_end != RecordingEnd::Running && (m_queue.empty() || !m_held));
            };
            // The deadline ends the recording on time even if no frame arrives to trigger the
            // check in Offer. Once ended, the plain wait is used, as a held writer would otherwise
            // spin on a deadline already past.
            if (m_options.timeLimit.count() > 0 && m_end == RecordingEnd::Running) {
                m_wake.wait_until(lock, m_started + m_options.timeLimit, due);
                if (TimeUp()) EndLocked(RecordingEnd::TimeLimit, {});
            } else {
                m_wake.wait(lock, due);
            }
            if (m_end != RecordingEnd::Running && m_report.end == RecordingEnd::Running &&
                (m_queue.empty() || m_failed)) {
                Finish();
            }
            if (m_queue.empty() || m_held) {
                if (m_end != RecordingEnd::Running && m_queue.empty()) return;
                continue;
            }
            Waiting next = std::move(m_queue.front());
            m_queue.pop_front();
            // Handed out before the write and taken back below if the frame is refused or fails,
            // so the numbers in the index have no gaps.
            const std::uint64_t number = m_next++;
            lock.unlock();
            std::string why;
            int error = 0;
            const Outcome outcome = WriteFrame(next, number, why, error);
            lock.lock();
            --m_waiting[next.camera];
            m_queuedBytes -= next.frame->size;
            if (outcome == Outcome::Written) {
                ++m_report.framesWritten;
                ++m_written[next.camera];
                // Each camera must reach the limit: with a limit of 100 and two cameras, 100 and
                // 99 written keeps the recording going.
                if (m_options.frameLimit != 0 &&
                    std::all_of(m_written.begin(), m_written.end(),
                                [&](std::uint64_t n) { return n >= m_options.frameLimit; })) {
                    EndLocked(RecordingEnd::FrameLimit, {});
                }
            } else if (outcome == Outcome::Refused) {
                // Not the disk's fault: the next frame of that camera may take its place.
                --m_next;
                --m_accepted[next.camera];
                DropLocked(why, 1);
            } else {
                --m_next;
                m_failed = true;
                EndLocked(error == ENOSPC || error == EDQUOT ? RecordingEnd::DiskFull
                                                             : RecordingEnd::WriteError,
                          why);
                // Counts the failed frame and all still queued: with four waiting, five are
                // dropped.
                DropLocked("the recording ended on a failed write", 1 + m_queue.size());
                for (const Waiting& dropped : m_queue) {
                    --m_waiting[dropped.camera];
                    m_queuedBytes -= dropped.frame->size;
                }
                m_queue.clear();
            }
            next.frame.reset();
        }
    }

    // The recording has ended and nothing it took is left to write.
    void Finish() {
        m_report.end = m_end;
        m_report.detail = m_endDetail;
        m_endedWake.notify_all();
    }

    // Refused means the image format cannot take this frame, and the recording goes on; Failed
    // means a file could not be written, and ends it.
    enum class Outcome { Written, Refused, Failed };

    // Runs on the writer thread without m_mutex, which it takes only for the last count. The data
    // goes first, so that an index line refers to data already written; after a failed write it
    // cuts back or removes what this frame left.
    Outcome WriteFrame(const Waiting& waiting, std::uint64_t number, std::string& why, int& error) {
        const FrameBuffer& buffer = *waiting.frame;
        const FrameMetaData meta = FrameMeta(FrameMaker::Make(waiting.frame), waiting.received);
        RecordedFrame entry;
        entry.index = number;
        entry.camera = waiting.camera;
        entry.frameId = buffer.frameId;
        entry.timestamp = buffer.timestamp;
        entry.hostTimestamp = meta.hostTimestamp;
        entry.pixelFormat = buffer.pixelFormat;
        entry.width = buffer.width;
        entry.height = buffer.height;
        entry.chunks = meta.chunks;
        std::string path;
        if (m_options.format == RecordingFormat::Raw) {
            entry.file = kRawFile;
            // Where the frame starts in the raw file: after two frames of 307200 bytes the third
            // has offset 614400.
            entry.offset = m_dataSize;
            entry.size = buffer.size;
            path = m_directory + "/" + kRawFile;
            error = WriteAll(m_dataFd, buffer.data, buffer.size);
            if (error != 0) {
                // Nothing of a frame the index does not list is kept.
                static_cast<void>(::ftruncate(m_dataFd, static_cast<off_t>(m_dataSize)));
                why = "cannot write " + path + ": " + std::strerror(error);
                return Outcome::Failed;
            }
        } else {
            std::vector<std::uint8_t> image;
            std::string refused;
            const bool png = m_options.format == RecordingFormat::Png;
            const bool encoded =
                png ? EncodeFramePng(buffer.data, buffer.size, buffer.width, buffer.height,
                                     buffer.pixelFormat, image, &refused)
                    : EncodeTiff(buffer.data, buffer.size, buffer.width, buffer.height,
                                 buffer.pixelFormat, image, &refused);
            if (!encoded) {
                why = std::string(png ? "PNG" : "TIFF") + " cannot hold it: " + refused;
                return Outcome::Refused;
            }
            // Files count from 1, the index from 0: index 0 is frame-000001.
            entry.file = FileName(number + 1, m_options.format);
            entry.size = image.size();
            path = m_directory + "/" + entry.file;
            const int fd = OpenNew(path);
            error = fd < 0 ? errno : WriteAll(fd, image.data(), image.size());
            // close can report a write error that came late; an earlier error is kept over it.
            if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
            if (error != 0) {
                ::unlink(path.c_str());
                why = "cannot write " + path + ": " + std::strerror(error);
                return Outcome::Failed;
            }
        }
        const std::string line = IndexLine(entry);
        error = WriteAll(m_indexFd, line.data(), line.size());
        if (error != 0) {
            // A line cut short is taken back, and the data it would have listed.
            static_cast<void>(::ftruncate(m_indexFd, static_cast<off_t>(m_indexSize)));
            if (m_options.format == RecordingFormat::Raw) {
                static_cast<void>(::ftruncate(m_dataFd, static_cast<off_t>(m_dataSize)));
            } else {
                ::unlink(path.c_str());
            }
            why = "cannot write " + m_directory + "/" + kIndexFile + ": " + std::strerror(error);
            return Outcome::Failed;
        }
        // Advanced only after both writes succeeded, so these sizes mark the last whole frame and
        // are where a failure cuts back to.
        m_indexSize += line.size();
        if (m_options.format == RecordingFormat::Raw) m_dataSize += buffer.size;
        // Progress may see these bytes shortly before framesWritten goes up, as Write does that
        // under a later lock.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_report.bytesWritten += entry.size;
        return Outcome::Written;
    }

    void CloseFiles() {
        for (int* fd : {&m_dataFd, &m_indexFd}) {
            if (*fd >= 0) {
                ::fsync(*fd);
                ::close(*fd);
                *fd = -1;
            }
        }
    }

    const std::string m_directory;
    const RecordingOptions m_options;
    const std::size_t m_queueBytes;
    std::chrono::steady_clock::time_point m_started;

    // The writer's own: files, their sizes, the next frame's number.
    int m_indexFd = -1;
    int m_dataFd = -1;
    std::uint64_t m_indexSize = 0;
    std::uint64_t m_dataSize = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    mutable std::condition_variable m_endedWake;
    std::deque<Waiting> m_queue;
    std::size_t m_queuedBytes = 0;
    // Per camera: frames queued or written, less those refused. Offer compares it with the frame
    // limit, so that no more are queued than may be written.
    std::vector<std::uint64_t> m_accepted;
    std::vector<std::uint64_t> m_written;
    std::vector<std::size_t> m_waiting;
    std::uint64_t m_next = 0;
    RecordingEnd m_end = RecordingEnd::Running;
    std::string m_endDetail;
    bool m_failed = false;
    bool m_held = false;
    // The counts; its end is set once the writer is done with what the recording took.
    RecordingReport m_report;

    std::mutex m_stopMutex;
    bool m_stopped = false;
    std::thread m_writer;
    std::vector<std::shared_ptr<CameraDevice>> m_devices;
    std::vector<std::shared_ptr<Source>> m_sources;
};

std::unique_ptr<Recorder> RecordingMaker::Make(std::shared_ptr<RecordingSession> session) {
    return std::unique_ptr<Recorder>(new Recorder(std::move(session)));
}

RecordingSession& RecordingMaker::Session(Recorder& recorder) { return *recorder.m_session; }

void HoldRecordingWriter(Recorder& recorder, bool held) {
    RecordingMaker::Session(recorder).Hold(held);
}

namespace {

// Refuses a directory that holds anything, makes a missing one.
void PrepareDirectory(const std::string& directory) {
    namespace fs = std::filesystem;
    if (directory.empty()) throw std::invalid_argument("StartRecording: no directory");
    std::error_code error;
    const fs::file_status status = fs::status(directory, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            throw std::invalid_argument("StartRecording: " + directory + " is not a directory");
        }
        // is_empty gives false when it fails, so an unreadable directory is refused here too, with
        // its own message.
        if (!fs::is_empty(directory, error) || error) {
            throw std::invalid_argument(
                "StartRecording: " + directory +
                (error ? " cannot be read: " + error.message() : std::string(" is not empty")));
        }
        return;
    }
    fs::create_directories(directory, error);
    if (error) {
        throw std::runtime_error("StartRecording: cannot make " + directory + ": " +
                                 error.message());
    }
}

}  // namespace

}  // namespace Orvix::Detail

namespace Orvix {

Recorder::Recorder(std::shared_ptr<Detail::RecordingSession> session)
    : m_session(std::move(session)) {}
// Blocks until the queued frames are written or dropped and the files closed.
Recorder::~Recorder() { m_session->Stop(); }
RecordingReport Recorder::Stop() { return m_session->Stop(); }
RecordingReport Recorder::Progress() const { return m_session->Progress(); }
bool Recorder::Wait(std::chrono::milliseconds timeout) const { return m_session->Wait(timeout); }

std::unique_ptr<Recorder> StartRecording(Camera& camera, const std::string& directory,
                                         RecordingOptions options) {
    return StartRecording(std::vector<Camera*>{&camera}, directory, options);
}

// All cameras are checked before the disk is touched, so a bad one leaves no directory behind. A
// camera's place in `cameras` becomes its number in the index.
std::unique_ptr<Recorder> StartRecording(std::vector<Camera*> cameras, const std::string& directory,
                                         RecordingOptions options) {
    if (cameras.empty()) throw std::invalid_argument("StartRecording: no camera");
    std::vector<std::shared_ptr<Detail::CameraDevice>> devices;
    for (const Camera* camera : cameras) {
        if (camera == nullptr) throw std::invalid_argument("StartRecording: a null camera");
        if (std::count(cameras.begin(), cameras.end(), camera) > 1) {
            throw std::invalid_argument("StartRecording: a camera named twice");
        }
        if (!camera->IsOpen()) throw std::logic_error("StartRecording: the camera is not open");
        devices.push_back(Detail::CameraAccess::Device(*camera));
    }
    Detail::PrepareDirectory(directory);
    auto session = std::make_shared<Detail::RecordingSession>(directory, options, cameras.size());
    // Comes before Begin, so that a failure to make the files throws with no thread started and no
    // camera attached.
    session->OpenFiles();
    session->Begin(std::move(devices));
    return Detail::RecordingMaker::Make(std::move(session));
}

}  // namespace Orvix
