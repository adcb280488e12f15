// A stand-in GigE Vision device that Aravis opens and streams from: it answers discovery as
// GvcpResponder does, and READREG, WRITEREG, READMEM and WRITEMEM for its bootstrap registers, its
// own GenICam description (data/ChunkCamera.xml, read from memory at 0x10000) and that
// description's registers; while acquiring it sends small Mono8 frames, with the enabled chunks
// after the image, to the stream channel's destination. It binds only the namespace's loopback
// address it is given.
//
// Each frame's chunk values follow from its block id alone (ChunkValuesOf), so that a test knows
// what the device sent in any frame it grabs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GvcpResponder.h"

namespace OrvixCameraTest {

// What the description says of the device's registers and chunks.
namespace ChunkLayout {
inline constexpr std::uint32_t kDescriptionAddress = 0x10000;
inline constexpr std::uint32_t kWidth = 0x20000;
inline constexpr std::uint32_t kHeight = 0x20004;
inline constexpr std::uint32_t kPixelFormat = 0x20008;
inline constexpr std::uint32_t kPayloadSize = 0x2000c;
inline constexpr std::uint32_t kAcquisitionStart = 0x20010;
inline constexpr std::uint32_t kAcquisitionStop = 0x20014;
inline constexpr std::uint32_t kChunkModeActive = 0x2001c;
// ChunkEnable of selector entry i at kChunkEnable + 4 i.
inline constexpr std::uint32_t kChunkEnable = 0x20100;
inline constexpr std::uint32_t kMemorySize = 0x20200;

inline constexpr std::uint32_t kImageWidth = 32;
inline constexpr std::uint32_t kImageHeight = 8;
inline constexpr std::uint32_t kMono8 = 0x01080001;

// The image's own chunk, and the selector's chunks in its order: Timestamp, ExposureTime,
// FrameID, each 8 bytes of value.
inline constexpr std::uint32_t kImageChunkId = 0x4f520100;
inline constexpr std::array<std::uint32_t, 3> kChunkIds = {0x4f520101, 0x4f520102, 0x4f520103};
inline constexpr std::array<const char*, 3> kChunkNames = {"Timestamp", "ExposureTime", "FrameID"};
}  // namespace ChunkLayout

// A frame's chunk values, as the device sends them for block id `block`: exact in a double.
struct ChunkValues {
    std::uint64_t timestamp;
    double exposureTime;
    std::uint64_t frameId;
};
inline ChunkValues ChunkValuesOf(std::uint64_t block) {
    return {1'000'000'007ull * block + 12'345ull, 250.25 + 0.5 * static_cast<double>(block),
            block + 70'000ull};
}

inline void PutBig(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline std::uint64_t BigAt(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | at[i];
    }
    return value;
}

// One frame's payload: the image, then each enabled chunk (`enabled` bit i for kChunkIds[i]);
// without chunk mode the image alone. In chunk mode the image is a chunk too, so that the chunks
// can be walked from the payload's end back to its start: each is its data, then its id and its
// data's length, 4 bytes each, big-endian.
inline std::vector<std::uint8_t> FramePayload(std::uint64_t block, bool chunkMode,
                                              std::uint32_t enabled) {
    using namespace ChunkLayout;
    std::vector<std::uint8_t> payload;
    for (std::uint32_t i = 0; i < kImageWidth * kImageHeight; ++i) {
        payload.push_back(static_cast<std::uint8_t>(i + block));
    }
    if (!chunkMode) {
        return payload;
    }
    PutBig(payload, kImageChunkId, 4);
    PutBig(payload, kImageWidth * kImageHeight, 4);
    const ChunkValues values = ChunkValuesOf(block);
    std::uint64_t exposureBits = 0;
    std::memcpy(&exposureBits, &values.exposureTime, sizeof exposureBits);
    const std::array<std::uint64_t, 3> data = {values.timestamp, exposureBits, values.frameId};
    for (std::size_t i = 0; i < kChunkIds.size(); ++i) {
        if ((enabled >> i & 1u) != 0) {
            PutBig(payload, data[i], 8);
            PutBig(payload, kChunkIds[i], 4);
            PutBig(payload, 8, 4);
        }
    }
    return payload;
}

// The payload type a leader and trailer carry: an image, with 0x4000 when chunks follow it.
inline constexpr std::uint16_t kPayloadImage = 0x0001;
inline constexpr std::uint16_t kPayloadImageWithChunks = 0x4001;
// IP, UDP and the GVSP header: what a stream packet of the channel's packet size has beside data.
inline constexpr std::size_t kPacketOverhead = 20 + 8 + 8;

// A frame's GVSP packets with 16-bit block ids: a leader (packet 0), data packets of the channel's
// packet size, and a trailer. The header is status, block id, content type (1 leader, 3 data,
// 2 trailer) and a 24-bit packet id. The image leader: field info and flags, payload type,
// 64-bit timestamp, pixel format, width, height, offsets, paddings; the image trailer: reserved,
// payload type, height, and with chunks the payload's length and a chunk layout id.
inline std::vector<std::vector<std::uint8_t>> FramePackets(std::uint16_t block,
                                                           const std::vector<std::uint8_t>& payload,
                                                           bool chunks, std::uint64_t timestamp,
                                                           std::size_t packetSize,
                                                           std::uint32_t layoutId) {
    using namespace ChunkLayout;
    std::vector<std::vector<std::uint8_t>> packets;
    std::uint32_t id = 0;
    const auto header = [&](std::uint8_t content) {
        std::vector<std::uint8_t> packet;
        PutBig(packet, 0, 2);
        PutBig(packet, block, 2);
        packet.push_back(content);
        PutBig(packet, id++, 3);
        return packet;
    };
    const std::uint16_t type = chunks ? kPayloadImageWithChunks : kPayloadImage;
    std::vector<std::uint8_t> leader = header(0x01);
    PutBig(leader, 0, 2);
    PutBig(leader, type, 2);
    PutBig(leader, timestamp, 8);
    PutBig(leader, kMono8, 4);
    PutBig(leader, kImageWidth, 4);
    PutBig(leader, kImageHeight, 4);
    PutBig(leader, 0, 4);
    PutBig(leader, 0, 4);
    PutBig(leader, 0, 2);
    PutBig(leader, 0, 2);
    packets.push_back(std::move(leader));
    const std::size_t room = packetSize - kPacketOverhead;
    for (std::size_t at = 0; at < payload.size(); at += room) {
        std::vector<std::uint8_t> data = header(0x03);
        const std::size_t end = std::min(payload.size(), at + room);
        data.insert(data.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                    payload.begin() + static_cast<std::ptrdiff_t>(end));
        packets.push_back(std::move(data));
    }
    std::vector<std::uint8_t> trailer = header(0x02);
    PutBig(trailer, 0, 2);
    PutBig(trailer, type, 2);
    PutBig(trailer, kImageHeight, 4);
    if (chunks) {
        PutBig(trailer, payload.size(), 4);
        PutBig(trailer, layoutId, 4);
    }
    packets.push_back(std::move(trailer));
    return packets;
}

class StreamingDevice {
  public:
    // Answers from `own` (a loopback address of the namespace) with the description at
    // `description`, under that serial number.
    StreamingDevice(const std::string& own, const std::string& serial,
                    const std::string& description)
        : m_address(GvcpResponder::Parse(own)),
          m_serial(serial),
          m_memory(ChunkLayout::kMemorySize) {
        std::ifstream in(description, std::ios::binary);
        const std::string xml((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        Lay(xml);
        m_broadcast = BoundUdp(INADDR_BROADCAST, 3956);
        m_control = BoundUdp(ntohl(m_address), 3956);
        m_stream = BoundUdp(ntohl(m_address), 0);
        if (!xml.empty() && m_broadcast >= 0 && m_control >= 0 && m_stream >= 0) {
            m_thread = std::thread([this] { Serve(); });
        }
    }
    ~StreamingDevice() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (int fd : {m_broadcast, m_control, m_stream}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    StreamingDevice(const StreamingDevice&) = delete;
    StreamingDevice& operator=(const StreamingDevice&) = delete;

    bool Running() const { return m_thread.joinable(); }
    // Frames sent so far, and how many of them carried chunks.
    int FramesSent() const { return m_sent; }
    int FramesWithChunks() const { return m_withChunks; }

  private:
    std::uint32_t Get(std::uint32_t address) const {
        if (address + 4 > m_memory.size()) {
            return 0;
        }
        return static_cast<std::uint32_t>(BigAt(m_memory.data() + address, 4));
    }
    void Set(std::uint32_t address, std::uint32_t value) {
        if (address + 4 > m_memory.size()) {
            return;
        }
        for (int i = 0; i < 4; ++i) {
            m_memory[address + static_cast<std::uint32_t>(i)] =
                static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    }
    void Text(std::uint32_t address, const std::string& text) {
        std::memcpy(m_memory.data() + address, text.data(), text.size());
    }

    // The bootstrap registers (GigE Vision 1.2, big-endian, one stream channel, timestamps in
    // nanoseconds), the description and its registers.
    void Lay(const std::string& xml) {
        using namespace ChunkLayout;
        Set(0x0000, 0x00010002);
        Set(0x0004, 0x80000000u);
        Set(0x0008, 0x0002);
        Set(0x000c, 0x4f52565a);
        Set(0x0024, ntohl(m_address));
        Set(0x0034, 0xff000000u);
        Text(0x0048, "Orvix Test");
        Text(0x0068, "ChunkDevice");
        Text(0x0088, "1.0");
        Text(0x00a8, "made for tests");
        Text(0x00d8, m_serial);
        std::ostringstream url;
        url << "Local:ChunkCamera.xml;" << std::hex << kDescriptionAddress << ';' << xml.size();
        Text(0x0200, url.str());
        Set(0x0904, 1);
        Set(0x0934, 0x00000002);
        Set(0x0938, 3000);
        Set(0x0940, 1'000'000'000u);
        Set(0x0d04, 1400);
        if (kDescriptionAddress + xml.size() < kWidth) {
            Text(kDescriptionAddress, xml);
        }
        Set(kWidth, kImageWidth);
        Set(kHeight, kImageHeight);
        Set(kPixelFormat, kMono8);
        UpdatePayloadSize();
    }

    std::uint32_t EnabledChunks() const {
        std::uint32_t enabled = 0;
        for (std::size_t i = 0; i < ChunkLayout::kChunkIds.size(); ++i) {
            if (Get(ChunkLayout::kChunkEnable + 4 * static_cast<std::uint32_t>(i)) != 0) {
                enabled |= 1u << i;
            }
        }
        return enabled;
    }

    // PayloadSize follows the chunks: kept up to date for register and memory reads alike.
    void UpdatePayloadSize() {
        const bool chunks = Get(ChunkLayout::kChunkModeActive) != 0;
        Set(ChunkLayout::kPayloadSize,
            static_cast<std::uint32_t>(FramePayload(0, chunks, EnabledChunks()).size()));
    }

    void Write(std::uint32_t address, std::uint32_t value) {
        if (address == ChunkLayout::kAcquisitionStart) {
            m_acquiring = true;
            return;
        }
        if (address == ChunkLayout::kAcquisitionStop) {
            m_acquiring = false;
            return;
        }
        // The test packet's fire bit is a command, not kept; this device sends none.
        Set(address, address == 0x0d04 ? value & 0x7fffffffu : value);
        UpdatePayloadSize();
    }

    void Answer(const std::uint8_t* request, std::size_t size, const sockaddr_in& from, int fd) {
        const auto id = static_cast<std::uint16_t>(request[6] << 8 | request[7]);
        const auto command = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
        const std::size_t length = std::min<std::size_t>(size - 8, BigAt(request + 4, 2));
        const std::uint8_t* data = request + 8;
        std::vector<std::uint8_t> ack;
        const auto head = [&](std::uint16_t acked, std::size_t bytes) {
            PutBig(ack, 0, 2);
            PutBig(ack, acked, 2);
            PutBig(ack, bytes, 2);
            PutBig(ack, id, 2);
        };
        switch (command) {
            case 0x0002: {  // DISCOVERY_CMD
                ack = GvcpResponder::Ack(id, m_address, htonl(0xff000000u), m_serial, 0x5a,
                                         "Orvix Test", "ChunkDevice");
                break;
            }
            case 0x0080: {  // READREG_CMD: values of each address asked
                head(0x0081, length / 4 * 4);
                for (std::size_t i = 0; i + 4 <= length; i += 4) {
                    PutBig(ack, Get(static_cast<std::uint32_t>(BigAt(data + i, 4))), 4);
                }
                break;
            }
            case 0x0082: {  // WRITEREG_CMD: address and value pairs; the ack counts them
                std::size_t written = 0;
                for (std::size_t i = 0; i + 8 <= length; i += 8, ++written) {
                    Write(static_cast<std::uint32_t>(BigAt(data + i, 4)),
                          static_cast<std::uint32_t>(BigAt(data + i + 4, 4)));
                }
                head(0x0083, 4);
                PutBig(ack, 0, 2);
                PutBig(ack, written, 2);
                break;
            }
            case 0x0086: {  // WRITEMEM_CMD: address, then whole words; the ack counts bytes
                if (length < 4) {
                    return;
                }
                const auto address = static_cast<std::uint32_t>(BigAt(data, 4));
                std::size_t written = 0;
                for (; written + 4 <= length - 4; written += 4) {
                    Write(address + static_cast<std::uint32_t>(written),
                          static_cast<std::uint32_t>(BigAt(data + 4 + written, 4)));
                }
                head(0x0087, 4);
                PutBig(ack, 0, 2);
                PutBig(ack, written, 2);
                break;
            }
            case 0x0084: {  // READMEM_CMD: address, reserved, count; the ack the address and bytes
                if (length < 8) {
                    return;
                }
                const auto address = static_cast<std::uint32_t>(BigAt(data, 4));
                const auto count = static_cast<std::uint32_t>(BigAt(data + 6, 2));
                head(0x0085, 4 + count);
                PutBig(ack, address, 4);
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::uint32_t at = address + i;
                    ack.push_back(at < m_memory.size() ? m_memory[at] : 0);
                }
                break;
            }
            default:
                return;
        }
        sendto(fd, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&from),
               sizeof from);
    }

    // One frame to the stream channel's destination, while acquiring.
    void SendFrame() {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(Get(0x0d00) & 0xffffu));
        to.sin_addr.s_addr = htonl(Get(0x0d18));
        if (to.sin_port == 0 || to.sin_addr.s_addr == 0) {
            return;
        }
        // 16-bit block ids from 1; 0 is not used.
        m_block = static_cast<std::uint16_t>(m_block == 0xffff ? 1 : m_block + 1);
        const bool chunks = Get(ChunkLayout::kChunkModeActive) != 0;
        const std::uint32_t enabled = EnabledChunks();
        const std::vector<std::uint8_t> payload = FramePayload(m_block, chunks, enabled);
        const std::size_t packetSize = std::max<std::size_t>(576, Get(0x0d04) & 0xffffu);
        for (const std::vector<std::uint8_t>& packet : FramePackets(
                 m_block, payload, chunks, ChunkValuesOf(m_block).timestamp, packetSize, enabled)) {
            sendto(m_stream, packet.data(), packet.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        ++m_sent;
        if (chunks) {
            ++m_withChunks;
        }
    }

    void Serve() {
        using Clock = std::chrono::steady_clock;
        constexpr auto kFramePeriod = std::chrono::milliseconds(10);
        auto nextFrame = Clock::now();
        std::array<pollfd, 2> ready{{{m_broadcast, POLLIN, 0}, {m_control, POLLIN, 0}}};
        while (!m_stop) {
            if (poll(ready.data(), ready.size(), 2) > 0) {
                for (const pollfd& one : ready) {
                    if ((one.revents & POLLIN) == 0) {
                        continue;
                    }
                    std::array<std::uint8_t, 1024> request{};
                    sockaddr_in from{};
                    socklen_t fromSize = sizeof from;
                    const ssize_t got =
                        recvfrom(one.fd, request.data(), request.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
                    if (got >= 8 && request[0] == 0x42) {
                        Answer(request.data(), static_cast<std::size_t>(got), from, m_control);
                    }
                }
            }
            if (m_acquiring && Clock::now() >= nextFrame) {
                SendFrame();
                nextFrame = Clock::now() + kFramePeriod;
            }
        }
    }

    std::uint32_t m_address;  // network order
    std::string m_serial;
    std::vector<std::uint8_t> m_memory;
    bool m_acquiring = false;
    std::uint16_t m_block = 0;
    std::atomic<int> m_sent{0};
    std::atomic<int> m_withChunks{0};
    int m_broadcast = -1, m_control = -1, m_stream = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace OrvixCameraTest
