#include "backends/aravis/AravisBackend.h"

#include <arv.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "backends/aravis/DescriptionGraph.h"
#include "backends/aravis/Transport.h"
#include "core/FrameIds.h"
#include "gige/Gvcp.h"

namespace Orvix::Detail {
namespace {

using Orvix::DeviceLost;
using Orvix::FeatureMissing;

// Fixed, not sized to a frame: with the default nearly every 1280x1024 frame came incomplete.
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
// The host's queue, a view's backlog, a recording's, and what the views hold and the transport
// fills meanwhile.
constexpr int kStreamBuffers =
    static_cast<int>(Orvix::Camera::kQueuedFrames + Orvix::Detail::kViewBacklog +
                     Orvix::Detail::kRecordingBacklog) +
    5;
// A device that leaves this many control requests of this wait each unanswered is gone.
constexpr std::chrono::milliseconds kProbeWait{250};
constexpr int kProbeTries = 4;
// How long an open waits for this object's own earlier session to leave the device: its release
// in flight, or the device's heartbeat timeout after a release that could not tell the device.
constexpr std::chrono::milliseconds kOwnSessionWait{5000};
constexpr std::chrono::milliseconds kOwnSessionPoll{100};
// The GigE Vision bootstrap register of the heartbeat timeout, in milliseconds.
constexpr std::uint32_t kHeartbeatTimeout = 0x0938;

// Owns a GError.
struct Error {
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

bool MeansLost(const GError* error) {
    return error->domain == ARV_DEVICE_ERROR && (error->code == ARV_DEVICE_ERROR_TIMEOUT ||
                                                 error->code == ARV_DEVICE_ERROR_NOT_CONNECTED ||
                                                 error->code == ARV_DEVICE_ERROR_TRANSFER_ERROR);
}

// Throws what an Aravis error means in the interface's terms.
[[noreturn]] void Fail(const GError* error, const char* name) {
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
                throw FeatureMissing(name);
            default:
                break;
        }
    }
    if (error->domain == ARV_DEVICE_ERROR &&
        (error->code == ARV_DEVICE_ERROR_PROTOCOL_ERROR_WRITE_PROTECT ||
         error->code == ARV_DEVICE_ERROR_PROTOCOL_ERROR_ACCESS_DENIED)) {
        throw std::logic_error(what);
    }
    throw std::runtime_error(what);
}

// Drops the library's reference to an Aravis object; one whose release waits for a device that
// will not answer is released on a thread of its own, so that the caller returns at once.
// `released`, when given, gets the steady clock's time once it is released; `keep` is held until
// then.
void Release(gpointer object, bool slow,
             std::shared_ptr<std::atomic<std::int64_t>> released = nullptr,
             std::shared_ptr<void> keep = nullptr) {
    if (!slow) {
        const TransportCall call;
        g_object_unref(object);
        return;
    }
    std::thread([object, released = std::move(released), keep = std::move(keep)] {
        const TransportCall release;
        g_object_unref(object);
        if (released != nullptr) {
            *released = std::chrono::steady_clock::now().time_since_epoch().count();
        }
    }).detach();
}

// What frames handed out hold of their stream: buffers go back to it while it lives, and are
// freed once it has gone.
struct BufferHome {
    std::mutex mutex;
    ArvStream* stream = nullptr;
};

// Reads the enabled chunks' values out of each buffer that has chunks, through Aravis's chunk
// parser: a description of its own, bound to no device, so that a read never waits for the
// camera's turn or its control channel. The chunks' feature nodes are found once for the
// acquisition; a frame then costs, for each enabled chunk, one walk of its chunk ids from the end.
class ChunkReader {
  public:
    ChunkReader(ArvChunkParser* parser, const std::vector<std::string>& chunks) : m_parser(parser) {
        ArvGc* genicam = nullptr;
        g_object_get(m_parser, "genicam", &genicam, nullptr);
        m_genicam = genicam;
        std::vector<std::string> names;
        for (const std::string& chunk :
             m_genicam != nullptr ? chunks : std::vector<std::string>()) {
            if (ArvGcNode* node = ValueNode(chunk); node != nullptr && names.size() < kMaxChunks) {
                names.push_back(chunk);
                m_nodes.push_back(node);
            }
        }
        if (!names.empty()) {
            m_names = std::make_shared<const std::vector<std::string>>(std::move(names));
        }
    }
    ~ChunkReader() {
        if (m_genicam != nullptr) {
            g_object_unref(m_genicam);
        }
        g_object_unref(m_parser);
        g_object_unref(m_idle);
    }
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    bool Empty() const { return m_names == nullptr; }

    // On the stream's thread, one buffer at a time.
    void Read(ArvBuffer* buffer, Orvix::Detail::FrameChunks& chunks) const {
        std::size_t size = 0;
        // A buffer too short for one chunk's id and length has none to read.
        if (m_names == nullptr || arv_buffer_has_chunks(buffer) == FALSE ||
            arv_buffer_get_data(buffer, &size) == nullptr || size < 8) {
            return;
        }
        const TransportCall call;
        chunks.names = m_names;
        arv_gc_set_buffer(m_genicam, buffer);
        for (std::size_t i = 0; i < m_nodes.size(); ++i) {
            ArvGcNode* node = m_nodes[i];
            Error error;
            double value = 0;
            if (ARV_IS_GC_INTEGER(node) != FALSE) {
                value = static_cast<double>(
                    arv_gc_integer_get_value(ARV_GC_INTEGER(node), error.Out()));
            } else if (ARV_IS_GC_FLOAT(node) != FALSE) {
                value = arv_gc_float_get_value(ARV_GC_FLOAT(node), error.Out());
            } else {
                value =
                    arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), error.Out()) != FALSE ? 1 : 0;
            }
            // A chunk the frame lacks has no value in it.
            if (!error) {
                chunks.Set(i, value);
            }
        }
        // The description keeps a weak reference to the buffer it reads: it moves to one of the
        // reader's own, so that none is left on a frame's buffer, which may go on any thread.
        arv_gc_set_buffer(m_genicam, m_idle);
    }

  private:
    // The feature that holds chunk `chunk`'s value: Chunk<Name> by the standard's naming, or one
    // the selector selects named after the chunk.
    ArvGcNode* ValueNode(const std::string& chunk) const {
        const auto usable = [](ArvGcNode* node) {
            return node != nullptr &&
                   (ARV_IS_GC_INTEGER(node) != FALSE || ARV_IS_GC_FLOAT(node) != FALSE ||
                    ARV_IS_GC_BOOLEAN(node) != FALSE);
        };
        ArvGcNode* named = arv_gc_get_node(m_genicam, ("Chunk" + chunk).c_str());
        if (usable(named)) {
            return named;
        }
        ArvGcNode* selector = arv_gc_get_node(m_genicam, "ChunkSelector");
        if (selector == nullptr || ARV_IS_GC_SELECTOR(selector) == FALSE) {
            return nullptr;
        }
        for (const GSList* it = arv_gc_selector_get_selected_features(ARV_GC_SELECTOR(selector));
             it != nullptr; it = it->next) {
            ArvGcNode* node = ARV_GC_NODE(it->data);
            const char* name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node));
            if (name != nullptr && std::string_view(name) != "ChunkEnable" &&
                std::string_view(name).find(chunk) != std::string_view::npos && usable(node)) {
                return node;
            }
        }
        return nullptr;
    }

    ArvChunkParser* m_parser;
    ArvGc* m_genicam = nullptr;
    ArvBuffer* m_idle = arv_buffer_new_allocate(0);
    std::shared_ptr<const std::vector<std::string>> m_names;
    std::vector<ArvGcNode*> m_nodes;
};

// What Aravis's stream thread calls back with each finished buffer. It lives as long as the
// Aravis stream does, which may outlive the library's object when a lost device delays its
// release.
struct StreamFeed {
    std::mutex mutex;
    ArvStream* stream = nullptr;
    FrameSink sink;
    bool stopped = false;
    std::string pixelFormat;
    std::shared_ptr<BufferHome> home;
    // Only the stream thread pops buffers, under the mutex, so it alone extends their ids.
    Orvix::Detail::BlockIdExtender blockIds;
    // Null when the acquisition has no chunks enabled.
    std::unique_ptr<ChunkReader> chunks;

    std::shared_ptr<Orvix::Detail::FrameBuffer> Wrap(ArvBuffer* buffer) {
        auto* frame = new Orvix::Detail::FrameBuffer;
        frame->data = static_cast<const std::uint8_t*>(arv_buffer_get_data(buffer, &frame->size));
        frame->complete = arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS;
        if (arv_buffer_get_payload_type(buffer) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE) {
            frame->width =
                static_cast<std::uint32_t>(std::max(0, arv_buffer_get_image_width(buffer)));
            frame->height =
                static_cast<std::uint32_t>(std::max(0, arv_buffer_get_image_height(buffer)));
        }
        frame->pixelFormat = pixelFormat;
        const guint64 id = arv_buffer_get_frame_id(buffer);
        frame->frameId = ARV_IS_GV_STREAM(stream) != FALSE ? blockIds.Extend(id) : id;
        frame->timestamp = arv_buffer_get_timestamp(buffer);
        if (frame->timestamp == 0) {
            frame->timestamp = arv_buffer_get_system_timestamp(buffer);
        }
        if (chunks != nullptr) {
            chunks->Read(buffer, frame->chunks);
        }
        return {frame, [home = home, buffer](Orvix::Detail::FrameBuffer* done) {
                    delete done;
                    const std::lock_guard<std::mutex> lock(home->mutex);
                    if (home->stream != nullptr) {
                        arv_stream_push_buffer(home->stream, buffer);
                    } else {
                        g_object_unref(buffer);
                    }
                }};
    }

    // Every Aravis release of 0.8 queues a finished buffer before it calls back, so the buffer
    // told of is in the output queue; draining it all also hands over any left there before
    // the sink was set.
    void Drain() {
        const std::lock_guard<std::mutex> lock(mutex);
        if (stopped || !sink) {
            return;
        }
        while (ArvBuffer* buffer = arv_stream_try_pop_buffer(stream)) {
            sink(Wrap(buffer));
        }
    }

    static void Called(void* data, ArvStreamCallbackType type, ArvBuffer* /*buffer*/) {
        if (type == ARV_STREAM_CALLBACK_TYPE_BUFFER_DONE) {
            static_cast<StreamFeed*>(data)->Drain();
        }
    }
};

class AravisStream final : public Stream {
  public:
    AravisStream(ArvStream* stream, std::shared_ptr<StreamFeed> feed,
                 std::shared_ptr<const std::atomic<bool>> lost)
        : m_stream(stream), m_feed(std::move(feed)), m_lost(std::move(lost)) {}
    ~AravisStream() override {
        Stop();
        {
            const std::lock_guard<std::mutex> lock(m_feed->home->mutex);
            m_feed->home->stream = nullptr;
        }
        // Releasing a stream tells its device, which a lost one never answers; the feed stays
        // until Aravis's thread has ended.
        Release(m_stream, *m_lost, nullptr, std::move(m_feed));
    }
    AravisStream(const AravisStream&) = delete;
    AravisStream& operator=(const AravisStream&) = delete;

    void Start(FrameSink sink) override {
        {
            const std::lock_guard<std::mutex> lock(m_feed->mutex);
            m_feed->sink = std::move(sink);
        }
        m_feed->Drain();
    }

    void Stop() override {
        const std::lock_guard<std::mutex> lock(m_feed->mutex);
        m_feed->stopped = true;
        m_feed->sink = nullptr;
    }

    // Aravis's counters are plain reads of the stream's own fields: safe beside its threads.
    TransportCounts Counts() const override {
        TransportCounts counts;
        guint64 completed = 0;
        guint64 failures = 0;
        guint64 underruns = 0;
        arv_stream_get_statistics(m_stream, &completed, &failures, &underruns);
        counts.underruns = underruns;
        if (ARV_IS_GV_STREAM(m_stream) != FALSE) {
            guint64 resent = 0;
            guint64 missing = 0;
            arv_gv_stream_get_statistics(ARV_GV_STREAM(m_stream), &resent, &missing);
            counts.hasPacketCounts = true;
            counts.packetsResent = resent;
            counts.packetsMissing = missing;
        }
        return counts;
    }

  private:
    ArvStream* m_stream;
    std::shared_ptr<StreamFeed> m_feed;
    std::shared_ptr<const std::atomic<bool>> m_lost;
};

Orvix::FeatureVisibility VisibilityOf(ArvGcVisibility visibility) {
    switch (visibility) {
        case ARV_GC_VISIBILITY_INVISIBLE:
            return Orvix::FeatureVisibility::Invisible;
        case ARV_GC_VISIBILITY_GURU:
            return Orvix::FeatureVisibility::Guru;
        case ARV_GC_VISIBILITY_EXPERT:
            return Orvix::FeatureVisibility::Expert;
        default:
            return Orvix::FeatureVisibility::Beginner;
    }
}

const char* RepresentationOf(ArvGcRepresentation representation) {
    switch (representation) {
        case ARV_GC_REPRESENTATION_LINEAR:
            return "Linear";
        case ARV_GC_REPRESENTATION_LOGARITHMIC:
            return "Logarithmic";
        case ARV_GC_REPRESENTATION_BOOLEAN:
            return "Boolean";
        case ARV_GC_REPRESENTATION_PURE_NUMBER:
            return "PureNumber";
        case ARV_GC_REPRESENTATION_HEX_NUMBER:
            return "HexNumber";
        case ARV_GC_REPRESENTATION_IPV4_ADDRESS:
            return "IPV4Address";
        case ARV_GC_REPRESENTATION_MAC_ADDRESS:
            return "MACAddress";
        default:
            return "";
    }
}

// Interfaces overlap (an enumeration is an integer too, an IntReg a register): the most
// particular first.
Orvix::FeatureKind KindOf(ArvGcNode* node) {
    if (ARV_IS_GC_CATEGORY(node) != FALSE) {
        return Orvix::FeatureKind::Category;
    }
    if (ARV_IS_GC_ENUMERATION(node) != FALSE) {
        return Orvix::FeatureKind::Enumeration;
    }
    if (ARV_IS_GC_BOOLEAN(node) != FALSE) {
        return Orvix::FeatureKind::Boolean;
    }
    if (ARV_IS_GC_COMMAND(node) != FALSE) {
        return Orvix::FeatureKind::Command;
    }
    if (ARV_IS_GC_STRING(node) != FALSE) {
        return Orvix::FeatureKind::String;
    }
    if (ARV_IS_GC_INTEGER(node) != FALSE) {
        return Orvix::FeatureKind::Integer;
    }
    if (ARV_IS_GC_FLOAT(node) != FALSE) {
        return Orvix::FeatureKind::Float;
    }
    return Orvix::FeatureKind::Register;
}

class AravisBackend final : public Backend {
    ArvDevice* Device() const { return arv_camera_get_device(m_camera); }

    std::string Busy() const {
        return "the camera " + m_label + " at " + m_connection +
               " is controlled by another application; open it with AccessMode::ReadOnly to "
               "watch it without control";
    }

    template <typename Body>
    auto Access(const char* name, Body body) const {
        const TransportCall call;
        Refuse(name);
        Error error;
        auto result = body(Device(), name, error.Out());
        if (error) {
            if (MeansLost(error.error)) {
                m_lost = true;
            }
            Fail(error.error, name);
        }
        return result;
    }

    // A packet size the host wrote stands: no search at stream creation replaces it.
    void Wrote(const char* name) {
        if (std::strcmp(name, "GevSCPSPacketSize") != 0) {
            return;
        }
        m_hostPacketSize = true;
        const TransportCall call;
        if (ARV_IS_GV_DEVICE(Device()) != FALSE) {
            arv_gv_device_set_packet_size_adjustment(ARV_GV_DEVICE(Device()),
                                                     ARV_GV_PACKET_SIZE_ADJUSTMENT_NEVER);
        }
    }

  public:
    AravisBackend(std::string connection, std::string label, std::string address)
        : m_connection(std::move(connection)),
          m_label(std::move(label)),
          m_address(std::move(address)) {}
    ~AravisBackend() override { Disconnect(); }
    AravisBackend(const AravisBackend&) = delete;
    AravisBackend& operator=(const AravisBackend&) = delete;

    void Connect(Orvix::AccessMode mode) override {
        if (m_camera != nullptr) {
            return;
        }
        m_lost = false;
        // Aravis takes a second and more to find a GigE Vision device controlled elsewhere, and as
        // long again to let it go: its privilege register tells at once.
        if (mode == Orvix::AccessMode::Control && !m_address.empty()) {
            const std::optional<std::uint32_t> privilege = Gvcp::ReadRegister(
                m_address, Gvcp::kControlChannelPrivilege, std::chrono::milliseconds(200), 2);
            if (privilege && Gvcp::Controlled(*privilege) && !OwnSessionEnded()) {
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
            if (mode == Orvix::AccessMode::Control && arv_gv_device_is_controller(gv) == FALSE) {
                Release(camera, true);
                throw Orvix::DeviceBusy(Busy());
            }
            if (mode == Orvix::AccessMode::ReadOnly && arv_gv_device_is_controller(gv) != FALSE) {
                Error ignored;
                arv_gv_device_leave_control(gv, ignored.Out());
            }
            m_watching = arv_gv_device_is_controller(gv) == FALSE;
            // Aravis by default only checks the current size and searches only when that fails;
            // ONCE searches for the largest the path carries at the connection's first stream.
            // A size the host set stands.
            if (mode == Orvix::AccessMode::Control) {
                arv_gv_device_set_packet_size_adjustment(
                    gv, m_hostPacketSize ? ARV_GV_PACKET_SIZE_ADJUSTMENT_NEVER
                                         : ARV_GV_PACKET_SIZE_ADJUSTMENT_ONCE);
            }
        }
        // Refuse out-of-range values and writes to read-only features instead of sending them.
        arv_device_set_range_check_policy(device, ARV_RANGE_CHECK_POLICY_ENABLE);
        arv_device_set_access_check_policy(device, ARV_ACCESS_CHECK_POLICY_ENABLE);
        m_lostHandler = g_signal_connect(device, "control-lost", G_CALLBACK(OnControlLost), this);
        m_camera = camera;
        // Before any node is asked about: what Aravis's evaluation of a node would follow.
        m_graph = std::make_unique<DescriptionGraph>(Genicam());
    }

    void Disconnect() override {
        if (m_camera == nullptr) {
            return;
        }
        const TransportCall call;
        if (m_lostHandler != 0) {
            g_signal_handler_disconnect(Device(), m_lostHandler);
            m_lostHandler = 0;
        }
        // Releasing a lost device, or one controlled elsewhere, waits out the control channel's
        // retries.
        m_graph.reset();
        const bool slow = m_lost || m_watching;
        // A lost session this object controlled may hold the device a while yet.
        if (slow && !m_watching && !m_address.empty()) {
            m_ownSession = std::make_shared<std::atomic<std::int64_t>>(0);
        }
        Release(std::exchange(m_camera, nullptr), slow, m_ownSession);
        // The loss was the released connection's: the device may answer a new one.
        m_lost = false;
    }

    bool Reachable() const override { return m_camera != nullptr; }

    // A GigE Vision device is asked on a socket of the probe's own: Aravis's control channel may
    // be busy with its own retries meanwhile. Others are asked through Aravis, whose register
    // access takes its own lock, so the delivery thread may ask meanwhile.
    void Probe() override {
        if (m_camera == nullptr || m_lost) {
            return;
        }
        if (!m_address.empty()) {
            if (!Gvcp::ReadRegister(m_address, 0x0000, kProbeWait, kProbeTries)) {
                m_lost = true;
            }
            return;
        }
        const TransportCall call;
        Error error;
        guint32 version = 0;
        arv_device_read_register(Device(), 0x0000, &version, error.Out());
        if (error && MeansLost(error.error)) {
            m_lost = true;
        }
    }
    bool Lost() const override { return m_lost; }

    bool Has(const char* name) const override {
        const TransportCall call;
        if (arv_device_get_feature(Device(), name) == nullptr) {
            return false;
        }
        // Listed, so that its reads say why they are refused.
        if (m_graph->Refusal(name) != nullptr) {
            return true;
        }
        Error missing;
        return arv_device_is_feature_implemented(Device(), name, missing.Out()) != FALSE;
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
        Wrote(name);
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
        Wrote(name);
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
            const char* text = arv_device_get_string_feature_value(device, n, error);
            // After a failed read the text is whatever the register's buffer held, not always
            // terminated.
            if (text == nullptr || *error != nullptr) {
                return std::string();
            }
            return std::string(text);
        });
    }
    void SetString(const char* name, const std::string& value) override {
        Access(name, [&value](ArvDevice* device, const char* n, GError** error) {
            arv_device_set_string_feature_value(device, n, value.c_str(), error);
            return 0;
        });
        Wrote(name);
    }
    void Execute(const char* name) override {
        Access(name, [](ArvDevice* device, const char* n, GError** error) {
            arv_device_execute_command(device, n, error);
            return 0;
        });
    }

    std::vector<Orvix::FeatureInfo> Tree() override {
        const TransportCall call;
        std::vector<Orvix::FeatureInfo> tree;
        for (const TreeEntry& entry :
             CategoryTree([this](const char* name) { return Node(name); })) {
            tree.push_back(DescribeNode(entry.node));
            tree.back().category = entry.category;
            if (entry.cut) {
                Orvix::FeatureInfo& info = tree.back();
                info.available = false;
                info.description = info.name + " holds categories nested deeper than " +
                                   std::to_string(kMaxCategoryDepth) + " levels: left out";
            }
        }
        return tree;
    }

    Orvix::FeatureInfo Describe(const char* name) override {
        const TransportCall call;
        ArvGcFeatureNode* node = Node(name);
        if (node == nullptr) {
            throw FeatureMissing(name);
        }
        return DescribeNode(node);
    }

    bool Available(const char* name) override {
        const TransportCall call;
        ArvGcFeatureNode* node = Node(name);
        if (node == nullptr) {
            throw FeatureMissing(name);
        }
        if (m_graph->Refusal(ARV_GC_NODE(node)) != nullptr) {
            return false;
        }
        Error error;
        const bool available = arv_gc_feature_node_is_available(node, error.Out()) != FALSE;
        Check(error, name);
        return available;
    }

    // A selector's selected features, and every feature whose value, bounds, availability or
    // lock the description computes from `name` or from the nodes `name` writes through.
    std::vector<std::string> InvalidatedBy(const char* name) override {
        const TransportCall call;
        ArvGcFeatureNode* node = Node(name);
        if (node == nullptr) {
            throw FeatureMissing(name);
        }
        std::vector<std::string> invalidated;
        const auto add = [&](const char* feature) {
            if (std::strcmp(feature, name) != 0 &&
                std::find(invalidated.begin(), invalidated.end(), feature) == invalidated.end()) {
                invalidated.emplace_back(feature);
            }
        };
        if (ARV_IS_GC_SELECTOR(node) != FALSE &&
            arv_gc_selector_is_selector(ARV_GC_SELECTOR(node)) != FALSE) {
            for (const GSList* it = arv_gc_selector_get_selected_features(ARV_GC_SELECTOR(node));
                 it != nullptr; it = it->next) {
                add(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(it->data)));
            }
        }
        // What a write of `name` changes: it, and the nodes it writes its value through.
        std::vector<std::string> pending{name};
        std::set<std::string> seen{name};
        for (const std::string* through = m_graph->ValueOf(name); through != nullptr;
             through = m_graph->ValueOf(*through)) {
            if (!seen.insert(*through).second) {
                break;
            }
            pending.push_back(*through);
        }
        while (!pending.empty()) {
            const std::string current = std::move(pending.back());
            pending.pop_back();
            const std::vector<ArvGcFeatureNode*>* users = m_graph->Users(current);
            if (users == nullptr) {
                continue;
            }
            for (ArvGcFeatureNode* user : *users) {
                const char* userName = arv_gc_feature_node_get_name(user);
                if (userName == nullptr || !seen.insert(userName).second) {
                    continue;
                }
                pending.emplace_back(userName);
                if (ARV_IS_GC_REGISTER(user) == FALSE) {
                    add(userName);
                }
            }
        }
        return invalidated;
    }

    std::string DescriptionDocument() override {
        const TransportCall call;
        std::size_t size = 0;
        const char* xml = arv_device_get_genicam_xml(Device(), &size);
        if (xml == nullptr) {
            return {};
        }
        // Some devices pad the document in their memory with NULs.
        while (size > 0 && xml[size - 1] == '\0') {
            --size;
        }
        return {xml, size};
    }

    std::shared_ptr<Stream> OpenStream(std::size_t payload,
                                       const std::string& pixelFormat) override {
        const TransportCall call;
        Error error;
        auto feed = std::make_shared<StreamFeed>();
        feed->pixelFormat = pixelFormat;
        feed->home = std::make_shared<BufferHome>();
        feed->chunks = Chunks();
        // The feed is locked until the stream is known to it, so a first callback waits for it.
        std::unique_lock<std::mutex> known(feed->mutex);
        ArvStream* stream =
            arv_camera_create_stream(m_camera, &StreamFeed::Called, feed.get(), error.Out());
        if (stream == nullptr) {
            throw std::runtime_error("AcquisitionStart: " +
                                     std::string(error ? error.error->message : "no stream"));
        }
        feed->stream = stream;
        feed->home->stream = stream;
        known.unlock();
        if (ARV_IS_GV_STREAM(stream) != FALSE) {
            g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                         "socket-buffer-size", kSocketBufferBytes, nullptr);
        }
        for (int i = 0; i < kStreamBuffers; ++i) {
            arv_stream_push_buffer(stream, arv_buffer_new_allocate(payload));
        }
        return std::make_shared<AravisStream>(stream, std::move(feed), m_lostFlag);
    }

  private:
    ArvGc* Genicam() const { return arv_device_get_genicam(Device()); }

    // The chunks this acquisition sends, found once as it starts: chunk mode is locked while the
    // device streams. Null for none, or a device without chunks. The caller holds the turn.
    std::unique_ptr<ChunkReader> Chunks() {
        constexpr const char* kSelector = "ChunkSelector";
        constexpr const char* kEnable = "ChunkEnable";
        std::vector<std::string> enabled;
        try {
            if (!Has("ChunkModeActive") || !Has(kSelector) || !Has(kEnable) ||
                !GetBoolean("ChunkModeActive")) {
                return nullptr;
            }
            const std::string selected = GetString(kSelector);
            for (const Orvix::FeatureEntry& entry : Describe(kSelector).entries) {
                if (!entry.available) {
                    continue;
                }
                SetString(kSelector, entry.name);
                if (GetBoolean(kEnable)) {
                    enabled.push_back(entry.name);
                }
            }
            SetString(kSelector, selected);
        } catch (const DeviceLost&) {
            throw;
        } catch (const std::exception&) {
            // A description whose chunk features cannot be read streams without their values.
            return nullptr;
        }
        if (enabled.empty()) {
            return nullptr;
        }
        ArvChunkParser* parser = arv_camera_create_chunk_parser(m_camera);
        if (parser == nullptr) {
            return nullptr;
        }
        auto reader = std::make_unique<ChunkReader>(parser, enabled);
        return reader->Empty() ? nullptr : std::move(reader);
    }

    // The feature node of that name, implemented on this device; null for none.
    ArvGcFeatureNode* Node(const char* name) const {
        ArvGcNode* node = arv_gc_get_node(Genicam(), name);
        if (node == nullptr || ARV_IS_GC_FEATURE_NODE(node) == FALSE) {
            return nullptr;
        }
        // Never asked: its describing and reading say why.
        if (m_graph->Refusal(node) != nullptr) {
            return ARV_GC_FEATURE_NODE(node);
        }
        Error error;
        const bool implemented =
            arv_gc_feature_node_is_implemented(ARV_GC_FEATURE_NODE(node), error.Out()) != FALSE;
        Check(error, name);
        return implemented ? ARV_GC_FEATURE_NODE(node) : nullptr;
    }

    // Whether the device, found controlled, is held only by this object's own earlier session,
    // and that session has now let it go: its release is waited for, then the device's heartbeat
    // timeout, within kOwnSessionWait. Another application's control is refused after that.
    bool OwnSessionEnded() {
        using Clock = std::chrono::steady_clock;
        const std::shared_ptr<std::atomic<std::int64_t>> session =
            std::exchange(m_ownSession, nullptr);
        if (session == nullptr) {
            return false;
        }
        std::chrono::milliseconds heartbeat = kOwnSessionWait;
        if (const std::optional<std::uint32_t> timeout = Gvcp::ReadRegister(
                m_address, kHeartbeatTimeout, std::chrono::milliseconds(200), 2)) {
            heartbeat = std::min(heartbeat, std::chrono::milliseconds(*timeout));
        }
        const auto deadline = Clock::now() + kOwnSessionWait;
        while (Clock::now() < deadline) {
            const std::int64_t released = *session;
            // Once the device's heartbeat timeout has passed since, what holds it is another's.
            if (released != 0 && Clock::now() - Clock::time_point(Clock::duration(released)) >
                                     heartbeat + kOwnSessionPoll) {
                return false;
            }
            std::this_thread::sleep_for(kOwnSessionPoll);
            if (*session == 0) {
                continue;
            }
            const std::optional<std::uint32_t> privilege = Gvcp::ReadRegister(
                m_address, Gvcp::kControlChannelPrivilege, std::chrono::milliseconds(200), 2);
            if (privilege && !Gvcp::Controlled(*privilege)) {
                return true;
            }
        }
        return false;
    }

    // A node whose evaluation would never end, or overflow the stack, is not handed to Aravis.
    void Refuse(const char* name) const {
        if (const std::string* why = m_graph->Refusal(name)) {
            throw std::logic_error(std::string(name) + " cannot be used: " + *why);
        }
    }

    // What a description's evaluation failed of is left at its default; a lost device is not.
    void Check(const Error& error, const char* name) const {
        if (error && MeansLost(error.error)) {
            m_lost = true;
            Fail(error.error, name);
        }
    }

    // Whether the description locks the node with TLParamsLocked, which is set while streaming.
    static bool LockedByStreaming(ArvGcNode* node) {
        for (ArvDomNode* property = arv_dom_node_get_first_child(ARV_DOM_NODE(node));
             property != nullptr; property = arv_dom_node_get_next_sibling(property)) {
            ArvDomNode* text = arv_dom_node_get_first_child(property);
            if (text != nullptr &&
                std::string_view(Text(arv_dom_node_get_node_name(property))) == "pIsLocked" &&
                Trimmed(Text(arv_dom_node_get_node_value(text))) == "TLParamsLocked") {
                return true;
            }
        }
        return false;
    }

    Orvix::FeatureInfo DescribeNode(ArvGcFeatureNode* feature) const {
        ArvGcNode* node = ARV_GC_NODE(feature);
        Orvix::FeatureInfo info;
        const char* name = arv_gc_feature_node_get_name(feature);
        info.name = Text(name);
        info.displayName = Text(arv_gc_feature_node_get_display_name(feature));
        if (info.displayName.empty()) {
            info.displayName = info.name;
        }
        info.description = Text(arv_gc_feature_node_get_description(feature));
        if (info.description.empty()) {
            info.description = Text(arv_gc_feature_node_get_tooltip(feature));
        }
        info.visibility = VisibilityOf(arv_gc_feature_node_get_visibility(feature));
        info.type = KindOf(node);
        if (const std::string* why = m_graph->Refusal(node)) {
            info.available = false;
            info.access = Orvix::FeatureAccess::None;
            info.description = "refused: " + *why;
            return info;
        }
        {
            Error error;
            info.available = arv_gc_feature_node_is_available(feature, error.Out()) != FALSE;
            Check(error, name);
        }
        {
            Error error;
            info.locked = arv_gc_feature_node_is_locked(feature, error.Out()) != FALSE;
            Check(error, name);
        }
        if (info.locked) {
            info.lockReason =
                LockedByStreaming(node) ? "locked while acquiring" : "locked by the device";
        }
        switch (arv_gc_feature_node_get_actual_access_mode(feature)) {
            case ARV_GC_ACCESS_MODE_RO:
                info.access = Orvix::FeatureAccess::Read;
                break;
            case ARV_GC_ACCESS_MODE_WO:
                info.access = Orvix::FeatureAccess::Write;
                break;
            default:
                info.access = Orvix::FeatureAccess::ReadWrite;
                break;
        }
        if (info.type == Orvix::FeatureKind::Command) {
            info.access = Orvix::FeatureAccess::Write;
        }
        if (info.type == Orvix::FeatureKind::Category || !info.available) {
            info.access = Orvix::FeatureAccess::None;
        } else if (info.locked && info.access != Orvix::FeatureAccess::Read) {
            info.access = Orvix::FeatureAccess::Read;
        }
        switch (info.type) {
            case Orvix::FeatureKind::Integer: {
                ArvGcInteger* integer = ARV_GC_INTEGER(node);
                Error low;
                Error high;
                Error step;
                info.minimum = static_cast<double>(arv_gc_integer_get_min(integer, low.Out()));
                info.maximum = static_cast<double>(arv_gc_integer_get_max(integer, high.Out()));
                info.increment = static_cast<double>(arv_gc_integer_get_inc(integer, step.Out()));
                Check(low, name);
                Check(high, name);
                Check(step, name);
                info.unit = Text(arv_gc_integer_get_unit(integer));
                info.representation = RepresentationOf(arv_gc_integer_get_representation(integer));
                break;
            }
            case Orvix::FeatureKind::Float: {
                ArvGcFloat* real = ARV_GC_FLOAT(node);
                Error low;
                Error high;
                Error step;
                info.minimum = arv_gc_float_get_min(real, low.Out());
                info.maximum = arv_gc_float_get_max(real, high.Out());
                info.increment = arv_gc_float_get_inc(real, step.Out());
                // Aravis gives the smallest double for a float that has no increment.
                if (info.increment <= DBL_MIN) {
                    info.increment = 0;
                }
                Check(low, name);
                Check(high, name);
                Check(step, name);
                info.unit = Text(arv_gc_float_get_unit(real));
                info.representation = RepresentationOf(arv_gc_float_get_representation(real));
                break;
            }
            case Orvix::FeatureKind::Boolean:
                info.representation = "Boolean";
                break;
            case Orvix::FeatureKind::Enumeration:
                for (const GSList* it = arv_gc_enumeration_get_entries(ARV_GC_ENUMERATION(node));
                     it != nullptr; it = it->next) {
                    if (ARV_IS_GC_FEATURE_NODE(it->data) == FALSE) {
                        continue;
                    }
                    auto* entry = ARV_GC_FEATURE_NODE(it->data);
                    Orvix::FeatureEntry e;
                    e.name = Text(arv_gc_feature_node_get_name(entry));
                    e.displayName = Text(arv_gc_feature_node_get_display_name(entry));
                    if (e.displayName.empty()) {
                        e.displayName = e.name;
                    }
                    if (m_graph->Refusal(ARV_GC_NODE(entry)) != nullptr) {
                        e.available = false;
                        info.entries.push_back(std::move(e));
                        continue;
                    }
                    Error implemented;
                    Error available;
                    e.available =
                        arv_gc_feature_node_is_implemented(entry, implemented.Out()) != FALSE &&
                        arv_gc_feature_node_is_available(entry, available.Out()) != FALSE;
                    Check(implemented, name);
                    Check(available, name);
                    info.entries.push_back(std::move(e));
                }
                // Aravis keeps them last first; the description's order is the device's.
                std::reverse(info.entries.begin(), info.entries.end());
                break;
            default:
                break;
        }
        return info;
    }

    static void OnControlLost(ArvDevice*, gpointer self) {
        static_cast<AravisBackend*>(self)->m_lost = true;
    }

    std::string m_connection;
    std::string m_label;
    ArvCamera* m_camera = nullptr;
    std::unique_ptr<DescriptionGraph> m_graph;
    // This object's last session that controlled the device and was lost: when its release
    // ended (the steady clock's count), 0 while under way; null for none.
    std::shared_ptr<std::atomic<std::int64_t>> m_ownSession;
    gulong m_lostHandler = 0;
    bool m_watching = false;
    bool m_hostPacketSize = false;
    // Shared with the streams, which are released off the caller's thread once it is set.
    std::shared_ptr<std::atomic<bool>> m_lostFlag = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool>& m_lost = *m_lostFlag;
    std::string m_address;
};

}  // namespace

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

}  // namespace Orvix::Detail
