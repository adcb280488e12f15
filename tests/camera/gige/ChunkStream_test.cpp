// Chunk data from a GigE Vision device through Aravis: the tests' own streaming device
// (StreamingDevice.h) sends frames with chunks after the image, and every value it sent comes out
// of Frame::Chunk; frames without chunks have none, and a device without chunk features offers
// none. In the private namespace, on loopback addresses no other test of this binary uses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "InProcessFake.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"
#include "StreamingDevice.h"

namespace {

using namespace std::chrono_literals;
using OrvixCameraTest::BigAt;
using OrvixCameraTest::ChunkValues;
using OrvixCameraTest::ChunkValuesOf;
using OrvixCameraTest::StreamingDevice;
namespace Layout = OrvixCameraTest::ChunkLayout;

// The device's packets read back field by field the way Wireshark's GVSP dissector reads the
// standard, not the way the device writes them: the 8-byte header (status, 16-bit block id,
// format, 24-bit packet id); the image leader (payload type at 2, 64-bit timestamp at 4, pixel
// format at 12, width at 16, height at 20, offsets at 24 and 28, paddings at 32 and 34; bit
// 0x4000 of the payload type "v2.0 chunks"); the image trailer (payload type at 2, height at 4)
// and, for a payload type with the chunk bit, the chunk data payload length at 8 and the chunk
// layout id at 12. The payload itself is then walked as Aravis's arv_buffer_get_chunk_data walks
// it, from the end: a chunk's 4-byte id and 4-byte length, both big-endian, after its data.
TEST(ChunkStream, PacketsCarryTheChunksAsTheStandardLaysThemOut) {
    constexpr std::uint16_t kBlock = 513;
    constexpr std::size_t kPacketSize = 576;
    // Timestamp and FrameID enabled, ExposureTime not.
    const std::uint32_t enabled = 0b101;
    const std::vector<std::uint8_t> payload = OrvixCameraTest::FramePayload(kBlock, true, enabled);
    const auto packets = OrvixCameraTest::FramePackets(
        kBlock, payload, true, ChunkValuesOf(kBlock).timestamp, kPacketSize, enabled);
    ASSERT_GE(packets.size(), 3u);
    std::vector<std::uint8_t> received;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        const std::vector<std::uint8_t>& p = packets[i];
        ASSERT_GE(p.size(), 8u);
        EXPECT_EQ(BigAt(p.data(), 2), 0u) << "status";
        EXPECT_EQ(BigAt(p.data() + 2, 2), kBlock);
        EXPECT_EQ(BigAt(p.data() + 5, 3), i) << "packet id";
        const std::uint8_t format = p[4];
        const std::uint8_t* info = p.data() + 8;
        if (i == 0) {
            ASSERT_EQ(format, 1) << "leader";
            ASSERT_EQ(p.size(), 8u + 36u);
            EXPECT_EQ(BigAt(info + 2, 2), 0x4001u) << "an image with chunks";
            EXPECT_EQ(BigAt(info + 4, 8), ChunkValuesOf(kBlock).timestamp);
            EXPECT_EQ(BigAt(info + 12, 4), Layout::kMono8);
            EXPECT_EQ(BigAt(info + 16, 4), Layout::kImageWidth);
            EXPECT_EQ(BigAt(info + 20, 4), Layout::kImageHeight);
            EXPECT_EQ(BigAt(info + 24, 4) + BigAt(info + 28, 4), 0u);
            EXPECT_EQ(BigAt(info + 32, 2) + BigAt(info + 34, 2), 0u);
        } else if (i + 1 == packets.size()) {
            ASSERT_EQ(format, 2) << "trailer";
            ASSERT_EQ(p.size(), 8u + 16u);
            EXPECT_EQ(BigAt(info + 2, 2), 0x4001u);
            EXPECT_EQ(BigAt(info + 4, 4), Layout::kImageHeight);
            EXPECT_EQ(BigAt(info + 8, 4), received.size()) << "chunk data payload length";
            EXPECT_EQ(BigAt(info + 12, 4), enabled) << "chunk layout id";
        } else {
            ASSERT_EQ(format, 3) << "data";
            EXPECT_LE(p.size(), kPacketSize - 28) << "a datagram within the packet size";
            received.insert(received.end(), p.begin() + 8, p.end());
        }
    }
    ASSERT_EQ(received, payload);

    // From the end: FrameID, Timestamp, then the image's own chunk, which starts the payload.
    struct Chunk {
        std::uint32_t id;
        std::vector<std::uint8_t> data;
    };
    std::vector<Chunk> chunks;
    for (std::size_t end = received.size(); end > 0;) {
        ASSERT_GE(end, 8u);
        const auto id = static_cast<std::uint32_t>(BigAt(received.data() + end - 8, 4));
        const auto length = static_cast<std::size_t>(BigAt(received.data() + end - 4, 4));
        ASSERT_LE(length + 8, end) << "chunk " << std::hex << id;
        EXPECT_EQ(length % 4, 0u) << "chunk data in whole 4-byte words";
        const auto start = received.begin() + static_cast<std::ptrdiff_t>(end - 8 - length);
        chunks.push_back(
            {id, std::vector<std::uint8_t>(start, start + static_cast<std::ptrdiff_t>(length))});
        end -= 8 + length;
    }
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].id, Layout::kChunkIds[2]);
    EXPECT_EQ(BigAt(chunks[0].data.data(), 8), ChunkValuesOf(kBlock).frameId);
    EXPECT_EQ(chunks[1].id, Layout::kChunkIds[0]);
    EXPECT_EQ(BigAt(chunks[1].data.data(), 8), ChunkValuesOf(kBlock).timestamp);
    EXPECT_EQ(chunks[2].id, Layout::kImageChunkId);
    EXPECT_EQ(chunks[2].data.size(), Layout::kImageWidth * Layout::kImageHeight);

    // Without chunk mode: the image alone, its payload type without the chunk bit, a trailer of
    // the image's fields only.
    const std::vector<std::uint8_t> plain = OrvixCameraTest::FramePayload(kBlock, false, enabled);
    EXPECT_EQ(plain.size(), Layout::kImageWidth * Layout::kImageHeight);
    const auto bare = OrvixCameraTest::FramePackets(kBlock, plain, false, 0, kPacketSize, enabled);
    EXPECT_EQ(BigAt(bare.front().data() + 8 + 2, 2), 0x0001u);
    EXPECT_EQ(bare.back().size(), 8u + 8u);
}

// An open camera of the tests' own device at `address`.
struct Device {
    explicit Device(const char* address, const char* serial)
        : device(address, serial, ORVIX_CHUNK_DESCRIPTION) {
        EXPECT_TRUE(device.Running());
        camera = OrvixTest::FakeBySerial(serial);
        if (camera != nullptr) {
            camera->Open();
        }
    }
    StreamingDevice device;
    std::unique_ptr<Orvix::Camera> camera;
};

// Complete frames of the host's acquisition.
std::vector<Orvix::Frame> Grab(Orvix::Camera& camera, int count) {
    std::vector<Orvix::Frame> frames;
    camera.AcquisitionStart();
    while (static_cast<int>(frames.size()) < count) {
        Orvix::Frame frame = camera.GrabFrame(2s);
        if (frame.IsComplete()) {
            frames.push_back(std::move(frame));
        }
    }
    camera.AcquisitionStop();
    return frames;
}

TEST(ChunkStream, TheValuesTheDeviceSentComeOutOfEachFrame) {
    ORVIX_REQUIRE_PRIVATE_NETWORK();
    Device d("127.0.0.28", "CHUNKS-ALL");
    ASSERT_NE(d.camera, nullptr);
    Orvix::Camera& camera = *d.camera;
    EXPECT_EQ(camera.ListChunks(),
              (std::vector<std::string>{"Timestamp", "ExposureTime", "FrameID"}));
    for (const char* chunk : Layout::kChunkNames) {
        camera.SetChunkEnabled(chunk, true);
    }
    EXPECT_EQ(camera.GetFeatureText("ChunkModeActive"), "true");
    std::uint64_t lastHost = 0;
    for (const Orvix::Frame& frame : Grab(camera, 6)) {
        SCOPED_TRACE("frame " + std::to_string(frame.FrameId()));
        const ChunkValues sent = ChunkValuesOf(frame.FrameId());
        EXPECT_EQ(frame.Chunk("Timestamp"), static_cast<double>(sent.timestamp));
        EXPECT_EQ(frame.Chunk("ExposureTime"), sent.exposureTime);
        EXPECT_EQ(frame.Chunk("FrameID"), static_cast<double>(sent.frameId));
        EXPECT_EQ(frame.Chunk("Gain"), std::nullopt) << "not a chunk of this device";
        // The leader's timestamp, in the device's nanosecond ticks.
        EXPECT_EQ(frame.Timestamp(), sent.timestamp);
        EXPECT_EQ(frame.Width(), Layout::kImageWidth);
        EXPECT_GT(frame.HostTimestamp(), lastHost);
        lastHost = frame.HostTimestamp();
    }
    EXPECT_GT(d.device.FramesWithChunks(), 0);
}

TEST(ChunkStream, FramesHaveValuesOnlyForTheChunksTheyCarry) {
    ORVIX_REQUIRE_PRIVATE_NETWORK();
    Device d("127.0.0.29", "CHUNKS-SOME");
    ASSERT_NE(d.camera, nullptr);
    Orvix::Camera& camera = *d.camera;
    struct Step {
        const char* what;
        std::vector<std::pair<const char*, bool>> writes;
        std::vector<const char*> carried;
    };
    const Step steps[] = {
        {"chunk mode never on", {}, {}},
        {"two of three enabled",
         {{"Timestamp", true}, {"FrameID", true}},
         {"Timestamp", "FrameID"}},
        {"the last disabled: chunk mode off again", {{"Timestamp", false}, {"FrameID", false}}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& [chunk, enabled] : step.writes) {
            camera.SetChunkEnabled(chunk, enabled);
        }
        EXPECT_EQ(camera.GetFeatureText("ChunkModeActive"),
                  step.carried.empty() ? "false" : "true");
        for (const Orvix::Frame& frame : Grab(camera, 2)) {
            const ChunkValues sent = ChunkValuesOf(frame.FrameId());
            const double values[] = {static_cast<double>(sent.timestamp), sent.exposureTime,
                                     static_cast<double>(sent.frameId)};
            for (std::size_t i = 0; i < Layout::kChunkNames.size(); ++i) {
                const char* chunk = Layout::kChunkNames[i];
                bool carried = false;
                for (const char* c : step.carried) {
                    carried = carried || std::strcmp(c, chunk) == 0;
                }
                EXPECT_EQ(frame.Chunk(chunk),
                          carried ? std::optional<double>(values[i]) : std::nullopt)
                    << chunk;
            }
        }
    }
}

TEST(ChunkStream, ChunksAreLockedWhileTheHostAcquires) {
    ORVIX_REQUIRE_PRIVATE_NETWORK();
    Device d("127.0.0.30", "CHUNKS-LOCKED");
    ASSERT_NE(d.camera, nullptr);
    Orvix::Camera& camera = *d.camera;
    camera.AcquisitionStart();
    try {
        camera.SetChunkEnabled("Timestamp", true);
        ADD_FAILURE() << "written while acquiring";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("locked while acquiring"), std::string::npos)
            << error.what();
    }
    camera.AcquisitionStop();
    EXPECT_EQ(camera.GetFeatureText("ChunkModeActive"), "false");
    // A view alone streams: the change pauses it, and its next frames carry the chunk.
    const std::unique_ptr<Orvix::LiveView> view = camera.OpenLiveView();
    ASSERT_TRUE(view->Next(2s));
    camera.SetChunkEnabled("FrameID", true);
    std::optional<double> carried;
    for (int i = 0; i < 20 && !carried; ++i) {
        const Orvix::Frame frame = view->Next(2s);
        ASSERT_TRUE(frame);
        carried = frame.Chunk("FrameID");
        if (carried) {
            EXPECT_EQ(*carried, static_cast<double>(ChunkValuesOf(frame.FrameId()).frameId));
        }
    }
    EXPECT_TRUE(carried.has_value());
}

class NoChunks : public OrvixTest::InProcessFake {};

// Aravis's own fake camera has no chunk features.
TEST_F(NoChunks, ADeviceWithoutChunksOffersNone) {
    Orvix::Camera& camera = Open("127.0.0.31", "CHUNKS-NONE");
    EXPECT_TRUE(camera.ListChunks().empty());
    EXPECT_THROW(camera.SetChunkEnabled("Timestamp", true), Orvix::FeatureMissing);
    camera.AcquisitionStart();
    const Orvix::Frame frame = camera.GrabFrame(2s);
    camera.AcquisitionStop();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.Chunk("Timestamp"), std::nullopt);
    EXPECT_NE(frame.HostTimestamp(), 0u);
}

}  // namespace
