/*
 * Drives one camera through Aravis: opens and closes its device, reads and writes its features,
 * and hands out frames from its stream. NewAravisDevice puts an AravisBackend inside a
 * CameraDevice; Connect has to succeed before features or streams are used. Feature calls go
 * through Access, which turns an Aravis error into an exception by way of Fail. A flag for a lost
 * device, set by a failed access, a probe or Aravis's own signal, is shared with the streams and
 * decides whether releasing an object may hold up the caller. Frames point into Aravis's buffers
 * without a copy and give them back when dropped, even after their stream has gone.
 */
#include "AravisBackend.h"

#include <arv.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Gvcp.h"
#include "Transport.h"

namespace OrvixCamera {
namespace {

using Orvix::DeviceLost;
using Orvix::FeatureMissing;

// Fixed, not sized to a frame: with the default nearly every 1280x1024 frame came incomplete.
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
// The host's queue, the newest frame a view holds, and what is in flight in the transport.
constexpr int kStreamBuffers = static_cast<int>(Orvix::Camera::kQueuedFrames) + 8;
// A device that leaves this many control requests of this wait each unanswered is gone.
constexpr std::chrono::milliseconds kProbeWait{250};
// With kProbeWait, a silent device is given up after about 4 x 250 ms = 1 s.
constexpr int kProbeTries = 4;
// How often a frame wait looks whether its stream was stopped: Aravis's wait cannot be woken.
constexpr std::chrono::microseconds kWaitSlice{50000};

// Owns a GError.
struct Error {
    // Null until a call fails. GLib expects an empty slot for each call, so every Aravis call here
    // that reports errors gets an Error of its own.
    GError* error = nullptr;
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    GError** Out() { return &error; }
    explicit operator bool() const { return error != nullptr; }
};

// The error must not be null. Codes are numbered separately in each domain, so the domain is
// compared before the code.
bool MeansLost(const GError* error) {
    return error->domain == ARV_DEVICE_ERROR && (error->code == ARV_DEVICE_ERROR_TIMEOUT ||
                                                 error->code == ARV_DEVICE_ERROR_NOT_CONNECTED ||
                                                 error->code == ARV_DEVICE_ERROR_TRANSFER_ERROR);
}

// Throws what an Aravis error means in the interface's terms.
[[noreturn]] void Fail(const GError* error, const char* name) {
    // The feature's name leads the text, as in "Width: <Aravis's message>", since Aravis's message
    // need not say which feature was asked for.
    const std::string what =
        std::string(name) + ": " + (error->message != nullptr ? error->message : "failed");
    if (MeansLost(error)) {
        throw DeviceLost(what);
    }
    if (error->domain == ARV_GC_ERROR) {
        switch (error->code) {
            case ARV_GC_ERROR_OUT_OF_RANGE:
                throw std::out_of_range(what);
            case ARV_GC_ERROR_ENUM_ENTRY_NOT_FOUND:
                throw std::invalid_argument(what);
            case ARV_GC_ERROR_READ_ONLY:
                throw std::logic_error(what);
            case ARV_GC_ERROR_NODE_NOT_FOUND:
                // Takes the bare name, unlike the other exceptions here, which carry the whole
                // message.
                throw FeatureMissing(name);
            // Other GenICam errors match neither test around this switch and end as the
            // runtime_error at the bottom.
            default:
                break;
        }
    }
    // The device itself refused the write; callers get the same logic_error as for a feature known
    // to be read-only beforehand.
    if (error->domain == ARV_DEVICE_ERROR &&
        (error->code == ARV_DEVICE_ERROR_PROTOCOL_ERROR_WRITE_PROTECT ||
         error->code == ARV_DEVICE_ERROR_PROTOCOL_ERROR_ACCESS_DENIED)) {
        throw std::logic_error(what);
    }
    throw std::runtime_error(what);
}

// Drops the library's reference to an Aravis object; one whose release waits for a device that
// will not answer is released on a thread of its own, so that the caller returns at once.
void Release(gpointer object, bool slow) {
    // The caller must not touch the object after either path: on the slow one it may vanish at any
    // later moment.
    if (!slow) {
        const TransportCall call;
        g_object_unref(object);
        return;
    }
    // Captures only the pointer, by value, so the thread may outlive the stream or backend that
    // started it. It needs a TransportCall of its own, as the caller's may have ended by then.
    std::thread([object] {
        const TransportCall release;
        g_object_unref(object);
    }).detach();
}

// What frames handed out hold of their stream: buffers go back to it while it lives, and are
// freed once it has gone.
struct BufferHome {
    // Makes looking at the stream and pushing to it one step, so that the stream cannot go in
    // between.
    std::mutex mutex;
    ArvStream* stream = nullptr;
};

// Holds the library's reference to an ArvStream and turns its buffers into frames. Frames share
// the BufferHome, not this object, so they may be kept after it is destroyed.
class AravisStream final : public Stream {
  public:
    AravisStream(ArvStream* stream, std::string pixelFormat,
                 std::shared_ptr<const std::atomic<bool>> lost)
        : m_stream(stream),
          m_home(std::make_shared<BufferHome>()),
          m_pixelFormat(std::move(pixelFormat)),
          m_lost(std::move(lost)) {
        m_home->stream = stream;
    }
    ~AravisStream() override {
        {
            // Must come before the release: a frame dropped at the same moment either pushes its
            // buffer while the stream still exists or finds null and frees the buffer itself.
            const std::lock_guard<std::mutex> lock(m_home->mutex);
            m_home->stream = nullptr;
        }
        // Releasing a stream tells its device, which a lost one never answers.
        Release(m_stream, *m_lost);
    }
    AravisStream(const AravisStream&) = delete;
    AravisStream& operator=(const AravisStream&) = delete;

    // Waits in slices so that Stop is noticed: a timeout of 120 ms becomes waits of at most 50, 50
    // and about 20 ms. Null means the time ran out or the stream was stopped, and the caller
    // cannot tell which. A timeout of zero or less returns null without looking at the queue.
    // Incomplete frames are returned too, marked as such.
    std::shared_ptr<Orvix::Detail::FrameBuffer> Next(std::chrono::microseconds timeout) override {
        const TransportCall call;
        const gint64 deadline = g_get_monotonic_time() + timeout.count();
        for (;;) {
            const gint64 left = deadline - g_get_monotonic_time();
            if (m_stopped || left <= 0) {
                return nullptr;
            }
            ArvBuffer* buffer = arv_stream_timeout_pop_buffer(
                m_stream, static_cast<guint64>(std::min<gint64>(left, kWaitSlice.count())));
            if (buffer != nullptr) {
                return Wrap(buffer);
            }
        }
    }

    // Meant for another thread than the one waiting in Next, which returns within about one slice.
    // Nothing clears the flag, so a stopped stream stays stopped.
    void Stop() override { m_stopped = true; }

  private:
    // Takes over a popped buffer; the returned pointer's deleter is what gives it back.
    std::shared_ptr<Orvix::Detail::FrameBuffer> Wrap(ArvBuffer* buffer) {
        auto* frame = new Orvix::Detail::FrameBuffer;
        // Points into Aravis's buffer, so the pixels are good only until the last reference to the
        // frame is dropped.
        frame->data = static_cast<const std::uint8_t*>(arv_buffer_get_data(buffer, &frame->size));
        frame->complete = arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS;
        // Image sizes apply to image payloads only; for others the width and height stay as
        // FrameBuffer starts them.
        if (arv_buffer_get_payload_type(buffer) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE) {
            // A negative size would wrap when made unsigned, -1 becoming 4294967295, so it is cut
            // to 0.
            frame->width =
                static_cast<std::uint32_t>(std::max(0, arv_buffer_get_image_width(buffer)));
            frame->height =
                static_cast<std::uint32_t>(std::max(0, arv_buffer_get_image_height(buffer)));
        }
        // The format given when the stream was opened, not one read from the buffer.
        frame->pixelFormat = m_pixelFormat;
        frame->frameId = arv_buffer_get_frame_id(buffer);
        frame->timestamp = arv_buffer_get_timestamp(buffer);
        // A zero timestamp counts as none from the device, and the host's system time stands in;
        // the two need not share a clock.
        if (frame->timestamp == 0) {
            frame->timestamp = arv_buffer_get_system_timestamp(buffer);
        }
        // A copy for the deleter to hold: capturing this object instead would leave the deleter
        // with a dangling pointer once the stream is destroyed.
        std::shared_ptr<BufferHome> home = m_home;
        // Runs on whichever thread drops the last reference to the frame.
        return {frame, [home, buffer](Orvix::Detail::FrameBuffer* done) {
                    delete done;
                    const std::lock_guard<std::mutex> lock(home->mutex);
                    if (home->stream != nullptr) {
                        arv_stream_push_buffer(home->stream, buffer);
                    } else {
                        // A popped buffer belongs to whoever popped it, so with no stream to take
                        // it back it is freed here.
                        g_object_unref(buffer);
                    }
                }};
    }

    ArvStream* m_stream;
    std::shared_ptr<BufferHome> m_home;
    std::string m_pixelFormat;
    // Shared ownership, because the destructor reads it and the backend may be gone by then.
    std::shared_ptr<const std::atomic<bool>> m_lost;
    std::atomic<bool> m_stopped{false};
};

// One camera's connection. A null m_camera means not connected, and Connect and Disconnect may be
// called again in either state without effect. The lost flag stays set until the next Connect that
// opens the device.
class AravisBackend final : public Backend {
    // Borrowed from m_camera, hence valid only between Connect and Disconnect.
    ArvDevice* Device() const { return arv_camera_get_device(m_camera); }

    std::string Busy() const {
        return "the camera " + m_label + " at " + m_connection +
               " is controlled by another application; open it with AccessMode::ReadOnly to "
               "watch it without control";
    }

    // Runs one feature call with an empty error slot. On an error the body's result is discarded
    // and Fail throws, so bodies need not check for themselves. The result is kept in a variable,
    // so a body must return something: setters return a 0 nobody reads.
    template <typename Body>
    auto Access(const char* name, Body body) const {
        const TransportCall call;
        Error error;
        auto result = body(Device(), name, error.Out());
        if (error) {
            if (MeansLost(error.error)) {
                // Set before Fail throws, so that a later Disconnect already knows not to wait for
                // the device. A const method may write it because m_lost is a reference to the
                // shared flag.
                m_lost = true;
            }
            Fail(error.error, name);
        }
        return result;
    }

  public:
    AravisBackend(std::string connection, std::string label, std::string address)
        : m_connection(std::move(connection)),
          m_label(std::move(label)),
          m_address(std::move(address)) {}
    ~AravisBackend() override { Disconnect(); }
    AravisBackend(const AravisBackend&) = delete;
    AravisBackend& operator=(const AravisBackend&) = delete;

    // Opens the device and settles who controls it. When already connected it returns at once,
    // even if another mode is asked for. m_camera is assigned last, so a throw on the way leaves
    // the backend not connected.
    void Connect(Orvix::AccessMode mode) override {
        if (m_camera != nullptr) {
            return;
        }
        m_lost = false;
        // Aravis takes a second and more to find a GigE Vision device controlled elsewhere, and as
        // long again to let it go: its privilege register tells at once.
        if (mode == Orvix::AccessMode::Control && !m_address.empty()) {
            // No answer is not a refusal: after two tries of 200 ms the opening goes on and Aravis
            // decides.
            const std::optional<std::uint32_t> privilege = Gvcp::ReadRegister(
                m_address, Gvcp::kControlChannelPrivilege, std::chrono::milliseconds(200), 2);
            if (privilege && Gvcp::Controlled(*privilege)) {
                throw Orvix::DeviceBusy(Busy());
            }
        }
        PrepareTransport();
        const TransportCall call;
        Error error;
        ArvCamera* camera = arv_camera_new(m_connection.c_str(), error.Out());
        if (camera == nullptr) {
            throw std::runtime_error("cannot open the camera " + m_label + " at " + m_connection +
                                     ": " + (error ? error.error->message : "not found"));
        }
        ArvDevice* device = arv_camera_get_device(camera);
        // Aravis opens a GigE Vision device that another application controls without a word, and
        // only its first write fails, after the control channel's retries: ask at once.
        if (ARV_IS_GV_DEVICE(device) != FALSE) {
            ArvGvDevice* gv = ARV_GV_DEVICE(device);
            // Still needed after the register was read: that read may have gone unanswered, or
            // another application may have taken control since.
            if (mode == Orvix::AccessMode::Control && arv_gv_device_is_controller(gv) == FALSE) {
                Release(camera, true);
                throw Orvix::DeviceBusy(Busy());
            }
            if (mode == Orvix::AccessMode::ReadOnly && arv_gv_device_is_controller(gv) != FALSE) {
                // A failure to give up control is not reported; m_watching below is taken from
                // what the device object then says, not from the mode asked for.
                Error ignored;
                arv_gv_device_leave_control(gv, ignored.Out());
            }
            m_watching = arv_gv_device_is_controller(gv) == FALSE;
        }
        // Refuse out-of-range values and writes to read-only features instead of sending them.
        arv_device_set_range_check_policy(device, ARV_RANGE_CHECK_POLICY_ENABLE);
        arv_device_set_access_check_policy(device, ARV_ACCESS_CHECK_POLICY_ENABLE);
        // The handler receives a bare pointer to this backend, so it has to be disconnected before
        // the backend goes.
        m_lostHandler = g_signal_connect(device, "control-lost", G_CALLBACK(OnControlLost), this);
        m_camera = camera;
    }

    void Disconnect() override {
        if (m_camera == nullptr) {
            return;
        }
        const TransportCall call;
        if (m_lostHandler != 0) {
            // Before the release, which may finish on another thread after this backend is
            // destroyed; a signal then would write through a dangling pointer.
            g_signal_handler_disconnect(Device(), m_lostHandler);
            m_lostHandler = 0;
        }
        // Releasing a lost device, or one controlled elsewhere, waits out the control channel's
        // retries.
        Release(std::exchange(m_camera, nullptr), m_lost || m_watching);
    }

    // Tells only that a device is open, without asking it; a lost device still counts until
    // Disconnect.
    bool Reachable() const override { return m_camera != nullptr; }

    // A GigE Vision device is asked on a socket of the probe's own: Aravis's control channel may
    // be busy with its own retries meanwhile. Others are asked through Aravis, whose register
    // access takes its own lock, so the delivery thread may ask meanwhile.
    void Probe() override {
        if (m_camera == nullptr || m_lost) {
            return;
        }
        if (!m_address.empty()) {
            // Any answer will do: the value is not looked at, only whether one came.
            if (!Gvcp::ReadRegister(m_address, 0x0000, kProbeWait, kProbeTries)) {
                m_lost = true;
            }
            return;
        }
        const TransportCall call;
        Error error;
        guint32 version = 0;
        arv_device_read_register(Device(), 0x0000, &version, error.Out());
        // Other errors are ignored, as they do not show that the device has gone.
        if (error && MeansLost(error.error)) {
            m_lost = true;
        }
    }
    bool Lost() const override { return m_lost; }

    // Never throws for an Aravis error: one while asking is dropped and reads as not having the
    // feature, and it does not mark the device lost. The node is looked up first, so that an
    // unknown name ends there.
    bool Has(const char* name) const override {
        const TransportCall call;
        Error missing;
        return arv_device_get_feature(Device(), name) != nullptr &&
               arv_device_is_feature_implemented(Device(), name, missing.Out()) != FALSE;
    }

    std::int64_t GetInteger(const char* name) override {
        return Access(name, [](ArvDevice* device, const char* n, GError** error) {
            return static_cast<std::int64_t>(
                arv_device_get_integer_feature_value(device, n, error));
        });
    }
    void SetInteger(const char* name, std::int64_t value) override {
        Access(name, [value](ArvDevice* device, const char* n, GError** error) {
            arv_device_set_integer_feature_value(device, n, value, error);
            return 0;
        });
    }
    std::pair<std::int64_t, std::int64_t> IntegerBounds(const char* name) override {
        return Access(name, [](ArvDevice* device, const char* n, GError** error) {
            gint64 low = 0;
            gint64 high = 0;
            arv_device_get_integer_feature_bounds(device, n, &low, &high, error);
            return std::pair<std::int64_t, std::int64_t>{low, high};
        });
    }
    double GetFloat(const char* name) override {
        return Access(name, [](ArvDevice* device, const char* n, GError** error) {
            return arv_device_get_float_feature_value(device, n, error);
        });
    }
    void SetFloat(const char* name, double value) override {
        Access(name, [value](ArvDevice* device, const char* n, GError** error) {
            arv_device_set_float_feature_value(device, n, value, error);
            return 0;
        });
    }
    std::pair<double, double> FloatBounds(const char* name) override {
        return Access(name, [](ArvDevice* device, const char* n, GError** error) {
            std::pair<double, double> bounds{};
            arv_device_get_float_feature_bounds(device, n, &bounds.first, &bounds.second, error);
            return bounds;
        });
    }
    bool GetBoolean(const char* name) override {
        return Access(name, [](ArvDevice* device, const char* n, GError** error) {
            return arv_device_get_boolean_feature_value(device, n, error) != FALSE;
        });
    }
    void SetBoolean(const char* name, bool value) override {
        Access(name, [value](ArvDevice* device, const char* n, GError** error) {
            arv_device_set_boolean_feature_value(device, n, value ? TRUE : FALSE, error);
            return 0;
        });
    }
    std::string GetString(const char* name) override {
        return Access(name, [](ArvDevice* device, const char* n, GError** error) {
            // The text belongs to Aravis and is copied while the call is still open. Null becomes
            // an empty string, since std::string cannot be built from null.
            const char* text = arv_device_get_string_feature_value(device, n, error);
            return std::string(text != nullptr ? text : "");
        });
    }
    void SetString(const char* name, const std::string& value) override {
        // The value can be captured by reference because Access runs the body before it returns.
        Access(name, [&value](ArvDevice* device, const char* n, GError** error) {
            arv_device_set_string_feature_value(device, n, value.c_str(), error);
            return 0;
        });
    }
    void Execute(const char* name) override {
        Access(name, [](ArvDevice* device, const char* n, GError** error) {
            arv_device_execute_command(device, n, error);
            return 0;
        });
    }

    // Needs a connected camera and the payload in bytes, which is the size of every buffer.
    // Failures do not go through Access: each becomes a runtime_error and leaves the lost flag
    // alone.
    std::shared_ptr<Stream> OpenStream(std::size_t payload,
                                       const std::string& pixelFormat) override {
        const TransportCall call;
        Error error;
        ArvStream* stream = arv_camera_create_stream(m_camera, nullptr, nullptr, error.Out());
        if (stream == nullptr) {
            throw std::runtime_error("AcquisitionStart: " +
                                     std::string(error ? error.error->message : "no stream"));
        }
        // Only GigE Vision streams have these properties. At 1280x1024 with one byte a pixel a
        // frame is 1310720 bytes, so the 4 MiB buffer holds 3.2 of them.
        if (ARV_IS_GV_STREAM(stream) != FALSE) {
            g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                         "socket-buffer-size", kSocketBufferBytes, nullptr);
        }
        // The stream owns the buffers pushed to it. Frames still held by callers are missing from
        // this pool, and with none left free the stream has nowhere to put new ones.
        for (int i = 0; i < kStreamBuffers; ++i) {
            arv_stream_push_buffer(stream, arv_buffer_new_allocate(payload));
        }
        return std::make_shared<AravisStream>(stream, pixelFormat, m_lostFlag);
    }

  private:
    // May come on a thread of Aravis's own, so it does no more than set the atomic flag.
    static void OnControlLost(ArvDevice*, gpointer self) {
        static_cast<AravisBackend*>(self)->m_lost = true;
    }

    std::string m_connection;
    std::string m_label;
    ArvCamera* m_camera = nullptr;
    gulong m_lostHandler = 0;
    // True when a GigE Vision device is open without control; Disconnect then releases it on
    // another thread.
    bool m_watching = false;
    // Shared with the streams, which are released off the caller's thread once it is set.
    std::shared_ptr<std::atomic<bool>> m_lostFlag = std::make_shared<std::atomic<bool>>(false);
    // Has to be declared after m_lostFlag: members are initialised in order of declaration, and
    // this binds to what that one points to.
    std::atomic<bool>& m_lost = *m_lostFlag;
    // Empty for anything but GigE Vision, which makes Connect skip the privilege check and Probe
    // ask through Aravis.
    std::string m_address;
};

}  // namespace

// Opens nothing through the backend, whose constructor only stores strings. The label joins model
// and serial, as in "ModelX (1234)", and serves the error messages. The address is passed on for
// GigE Vision only, since its presence is what turns on the direct register reads.
std::shared_ptr<Orvix::Detail::CameraDevice> NewAravisDevice(const Orvix::CameraInfo& info,
                                                             std::string connection,
                                                             std::string manufacturerInfo) {
    auto backend = std::make_unique<AravisBackend>(
        std::move(connection), info.model + " (" + info.serial + ")",
        info.transport == Orvix::Transport::GigEVision ? info.address : std::string());
    Orvix::Detail::CameraDevice::Description description{info, 0, std::move(manufacturerInfo), ""};
    return std::make_shared<Orvix::Detail::CameraDevice>(std::move(description),
                                                         std::move(backend));
}

}  // namespace OrvixCamera
