// The stream packet size of a GigE Vision camera opened with control: the search for the largest
// the path carries at stream creation, and a host's own size standing instead. Aravis searches
// only where the description has GevSCPSFireTestPacket, and its fake sends no test packet: the
// tests' description gains the command, and a responder here plays a path that carries packets up
// to a size, answering each fire it sees in the fake's stream channel register. The fake runs in
// this process, on a loopback address of the private namespace.
#include <arv.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CameraLookup.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"

namespace {

using OrvixTest::FakeBySerial;

// The stream channel's registers: where its packets go, and (GevSCPS) the packet size in the low
// half with the test packet's fire bit on top.
constexpr std::uint32_t kStreamChannelPort = 0x0d00;
constexpr std::uint32_t kStreamChannelPacket = 0x0d04;
constexpr std::uint32_t kStreamChannelAddress = 0x0d18;
constexpr std::uint32_t kFireTestPacket = 0x80000000u;
constexpr std::uint32_t kPacketSizeMask = 0xffffu;
// What Aravis's fake starts with, and the largest packet the played path carries.
constexpr std::uint32_t kFakeStartSize = 1400;
constexpr std::uint32_t kPathCarries = 3000;
// IP and UDP headers: what a test packet's datagram lacks of its packet size.
constexpr std::uint32_t kUdpOverhead = 28;

// Answers each test packet fire of the fake with a datagram of the packet size asked for, when
// the path carries it, and counts the fires.
class PathResponder {
  public:
    explicit PathResponder(ArvFakeCamera* fake)
        : m_fake(fake), m_socket(socket(AF_INET, SOCK_DGRAM, 0)), m_thread([this] { Run(); }) {}
    ~PathResponder() {
        m_stop = true;
        m_thread.join();
        close(m_socket);
    }
    PathResponder(const PathResponder&) = delete;
    PathResponder& operator=(const PathResponder&) = delete;
    int Fires() const { return m_fires; }

  private:
    std::uint32_t Read(std::uint32_t address) const {
        std::uint32_t value = 0;
        arv_fake_camera_read_register(m_fake, address, &value);
        return value;
    }
    void Run() {
        std::vector<char> payload(65536);
        while (!m_stop) {
            const std::uint32_t channel = Read(kStreamChannelPacket);
            if ((channel & kFireTestPacket) != 0) {
                arv_fake_camera_write_register(m_fake, kStreamChannelPacket,
                                               channel & ~kFireTestPacket);
                ++m_fires;
                const std::uint32_t size = channel & kPacketSizeMask;
                if (size <= kPathCarries && size > kUdpOverhead) {
                    sockaddr_in to{};
                    to.sin_family = AF_INET;
                    to.sin_port = htons(static_cast<std::uint16_t>(Read(kStreamChannelPort)));
                    to.sin_addr.s_addr = htonl(Read(kStreamChannelAddress));
                    sendto(m_socket, payload.data(), size - kUdpOverhead, 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    ArvFakeCamera* m_fake;
    int m_socket;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_fires{0};
    std::thread m_thread;
};

// The tests' tree description with a test packet command.
std::string DescriptionWithTestPacket() {
    std::ifstream in(ORVIX_TREE_DESCRIPTION);
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const std::string end = "</RegisterDescription>";
    const auto at = xml.rfind(end);
    EXPECT_NE(at, std::string::npos);
    xml.insert(at, R"(
	<Command Name="GevSCPSFireTestPacket" NameSpace="Standard">
		<pValue>TestPacketRegister</pValue>
		<CommandValue>1</CommandValue>
	</Command>
	<IntReg Name="TestPacketRegister">
		<Address>0x1100</Address>
		<Length>4</Length>
		<AccessMode>RW</AccessMode>
		<pPort>Device</pPort>
		<Sign>Unsigned</Sign>
		<Endianess>BigEndian</Endianess>
	</IntReg>
)");
    const std::string path = testing::TempDir() + "PacketCamera.xml";
    std::ofstream(path) << xml;
    return path;
}

struct HostWrite {
    const char* name;
    // Null for none: the library's choice.
    std::function<void(Orvix::Camera&)> write;
    bool searched;
    // The size the stream starts with at most: the path's, or exactly the host's.
    std::uint32_t size;
};

TEST(PacketSize, TheFirstStreamSearchesUnlessTheHostSetASize) {
    ORVIX_REQUIRE_PRIVATE_NETWORK();
    const std::string description = DescriptionWithTestPacket();
    const HostWrite kCases[] = {
        {"no size of the host's", nullptr, true, kPathCarries},
        {"typed member",
         [](Orvix::Camera& camera) {
             dynamic_cast<Orvix::GevInterface&>(camera).SetGevSCPSPacketSize(1200);
         },
         false, 1200},
        {"number by name",
         [](Orvix::Camera& camera) { camera.SetFeatureNumber("GevSCPSPacketSize", 1000); }, false,
         1000},
        {"text by name",
         [](Orvix::Camera& camera) { camera.SetFeatureText("GevSCPSPacketSize", "800"); }, false,
         800},
    };
    int n = 0;
    for (const HostWrite& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string address = "127.0.0." + std::to_string(2 + n);
        const std::string serial = "PACKET-" + std::to_string(n++);
        ArvGvFakeCamera* fake =
            arv_gv_fake_camera_new_full(address.c_str(), serial.c_str(), description.c_str());
        ASSERT_NE(fake, nullptr);
        ASSERT_TRUE(arv_gv_fake_camera_is_running(fake)) << description;
        ArvFakeCamera* memory = arv_gv_fake_camera_get_fake_camera(fake);
        const auto packetSize = [memory] {
            std::uint32_t value = 0;
            EXPECT_TRUE(arv_fake_camera_read_register(memory, kStreamChannelPacket, &value));
            return value & kPacketSizeMask;
        };
        {
            const PathResponder path(memory);
            std::unique_ptr<Orvix::Camera> camera = FakeBySerial(serial);
            ASSERT_NE(camera, nullptr);
            camera->Open();
            if (c.write) {
                c.write(*camera);
            }
            EXPECT_EQ(path.Fires(), 0) << "opening sends no test packet";
            camera->AcquisitionStart();
            // Aravis's default checks the current size with one test packet, and keeps it: the
            // path carries it.
            if (c.searched) {
                EXPECT_GT(path.Fires(), 1);
            } else {
                EXPECT_EQ(path.Fires(), 0);
            }
            const std::uint32_t found = packetSize();
            EXPECT_LE(found, c.size);
            if (c.searched) {
                // Above the fake's own 1400 whatever the search settles on: a test packet the
                // responder answered late on a loaded machine counts as one the path dropped.
                EXPECT_GT(found, 1400u);
            } else {
                EXPECT_EQ(found, c.size);
            }
            EXPECT_EQ(camera->GetFeatureNumber("GevSCPSPacketSize"), found);

            std::unique_ptr<Orvix::Camera> watcher = FakeBySerial(serial);
            ASSERT_NE(watcher, nullptr);
            watcher->Open(Orvix::AccessMode::ReadOnly);
            EXPECT_EQ(watcher->GetFeatureNumber("GevSCPSPacketSize"), found);
            camera->AcquisitionStop();
        }
        g_object_unref(fake);
    }
}

}  // namespace
