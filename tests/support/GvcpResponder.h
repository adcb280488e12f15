// A stand-in GigE Vision device that answers discovery only, with the address and mask it is
// told to claim, or with a malformed answer, and takes the address a FORCEIP command for its MAC
// gives (or only says it does); and a rogue that answers discovery for many made-up devices. For
// the tests' private network namespace.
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
#include <string>
#include <thread>
#include <vector>

namespace OrvixCameraTest {

// A UDP socket that may broadcast, bound to `hostAddress` (host byte order) and `port` (0: any);
// -1 where it cannot be bound.
inline int BoundUdp(std::uint32_t hostAddress, std::uint16_t port = 3956) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(hostAddress);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class GvcpResponder {
  public:
    // OtherId: a whole answer, but to another request id than the request's.
    enum class Answer { Whole, Truncated, Garbage, OtherId };
    // What it does with a FORCEIP command for its MAC: takes the address, acknowledges without
    // taking it, or acknowledges another request id than the command's.
    enum class Force { Moves, AcknowledgesOnly, WrongId };

    // Listens for broadcasts on the GVCP port and answers from `own` (a loopback address),
    // claiming `claimed`/`mask` in the acknowledgement. Its MAC ends in `macEnd`.
    GvcpResponder(const std::string& own, const std::string& claimed, const std::string& mask,
                  const std::string& serial, Answer answer = Answer::Whole,
                  std::uint8_t macEnd = 0x58, Force force = Force::Moves,
                  const std::string& vendor = "Orvix Test", const std::string& model = "Responder")
        : m_claimed(Parse(claimed)),
          m_mask(Parse(mask)),
          m_serial(serial),
          m_vendor(vendor),
          m_model(model),
          m_answer(answer),
          m_macEnd(macEnd),
          m_force(force) {
        m_broadcast = BoundUdp(INADDR_BROADCAST);
        m_own = BoundUdp(ntohl(Parse(own)));
        if (m_broadcast >= 0 && m_own >= 0) {
            m_thread = std::thread([this] { Serve(); });
        }
    }
    ~GvcpResponder() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (int fd : {m_broadcast, m_own}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    GvcpResponder(const GvcpResponder&) = delete;
    GvcpResponder& operator=(const GvcpResponder&) = delete;

    bool Running() const { return m_thread.joinable(); }
    int Answered() const { return m_answered; }

    // What a whole acknowledgement of request `id` holds: the public protocol's layout.
    static std::vector<std::uint8_t> Ack(std::uint16_t id, std::uint32_t address,
                                         std::uint32_t mask, const std::string& serial,
                                         std::uint8_t macEnd = 0x58,
                                         const std::string& vendor = "Orvix Test",
                                         const std::string& model = "Responder",
                                         std::uint8_t macMiddle = 0x56) {
        std::vector<std::uint8_t> packet(8 + 248, 0);
        packet[3] = 0x03;  // DISCOVERY_ACK
        packet[4] = 0;
        packet[5] = 248;
        packet[6] = static_cast<std::uint8_t>(id >> 8);
        packet[7] = static_cast<std::uint8_t>(id);
        std::uint8_t* payload = packet.data() + 8;
        payload[1] = 2;     // version 2.0
        payload[4] = 0x80;  // big-endian device
        const std::uint8_t mac[6] = {0x02, 0x00, 0x4f, 0x52, macMiddle, macEnd};
        std::memcpy(payload + 10, mac, sizeof mac);
        payload[19] = 0x07;                      // persistent, DHCP, link-local
        payload[23] = 0x04;                      // link-local now
        std::memcpy(payload + 36, &address, 4);  // already in network order
        std::memcpy(payload + 52, &mask, 4);
        Text(payload + 72, 32, vendor);
        Text(payload + 104, 32, model);
        Text(payload + 136, 32, "1.0");
        Text(payload + 168, 48, "made for tests");
        Text(payload + 216, 16, serial);
        return packet;
    }

    static std::uint32_t Parse(const std::string& dotted) {
        in_addr address{};
        inet_pton(AF_INET, dotted.c_str(), &address);
        return address.s_addr;
    }

  private:
    static void Text(std::uint8_t* at, std::size_t size, const std::string& text) {
        std::memcpy(at, text.data(), std::min(size - 1, text.size()));
    }

    void Serve() {
        std::array<pollfd, 2> ready{{{m_broadcast, POLLIN, 0}, {m_own, POLLIN, 0}}};
        while (!m_stop) {
            if (poll(ready.data(), ready.size(), 50) <= 0) {
                continue;
            }
            for (const pollfd& one : ready) {
                if ((one.revents & POLLIN) == 0) {
                    continue;
                }
                std::array<std::uint8_t, 576> request{};
                sockaddr_in from{};
                socklen_t fromSize = sizeof from;
                const ssize_t got = recvfrom(one.fd, request.data(), request.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (got < 8 || request[0] != 0x42 || request[2] != 0) {
                    continue;
                }
                const auto id = static_cast<std::uint16_t>((request[6] << 8) | request[7]);
                if (request[3] == 0x04) {  // FORCEIP_CMD
                    ForceIp(request.data(), static_cast<std::size_t>(got), id, from);
                    continue;
                }
                if (request[3] != 0x02) {  // DISCOVERY_CMD
                    continue;
                }
                const auto answered =
                    static_cast<std::uint16_t>(m_answer == Answer::OtherId ? id + 1 : id);
                std::vector<std::uint8_t> answer =
                    Ack(answered, m_claimed, m_mask, m_serial, m_macEnd, m_vendor, m_model);
                if (m_answer == Answer::Truncated) {
                    answer.resize(8 + 60);
                } else if (m_answer == Answer::Garbage) {
                    for (std::size_t i = 0; i < answer.size(); ++i) {
                        answer[i] = static_cast<std::uint8_t>(i * 37 + 11);
                    }
                }
                sendto(m_own, answer.data(), answer.size(), 0,
                       reinterpret_cast<const sockaddr*>(&from), sizeof from);
                ++m_answered;
            }
        }
    }

    // Takes the address if the command names this device's MAC, and acknowledges.
    void ForceIp(const std::uint8_t* request, std::size_t size, std::uint16_t id,
                 const sockaddr_in& from) {
        const std::uint8_t mac[6] = {0x02, 0x00, 0x4f, 0x52, 0x56, m_macEnd};
        if (size < 8 + 56 || std::memcmp(request + 8 + 2, mac, sizeof mac) != 0) {
            return;
        }
        std::uint32_t address = 0, mask = 0;
        std::memcpy(&address, request + 8 + 20, 4);
        std::memcpy(&mask, request + 8 + 36, 4);
        if (m_force == Force::Moves) {
            m_claimed = address;
            m_mask = mask;
        }
        ++m_forced;
        const auto acked = static_cast<std::uint16_t>(m_force == Force::WrongId ? id + 1 : id);
        const std::uint8_t ack[8] = {0,
                                     0,
                                     0,
                                     0x05,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(acked >> 8),
                                     static_cast<std::uint8_t>(acked)};
        sendto(m_own, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }

  public:
    int Forced() const { return m_forced; }

  private:
    std::atomic<std::uint32_t> m_claimed, m_mask;  // network order
    std::string m_serial, m_vendor, m_model;
    Answer m_answer;
    std::uint8_t m_macEnd;
    Force m_force;
    std::atomic<int> m_forced{0};
    int m_broadcast = -1, m_own = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

// Answers every discovery request for `claimed` made-up devices, or for `flood` after a request
// sends as many distinct answers as it can, from the loopback addresses `sources` in turn. Each
// made-up device claims an address on loopback's subnet where nothing answers a register read.
class RogueResponder {
  public:
    RogueResponder(std::vector<std::string> sources, int claimed,
                   std::chrono::milliseconds flood = std::chrono::milliseconds(0))
        : m_claimed(claimed), m_flood(flood) {
        m_broadcast = BoundUdp(INADDR_BROADCAST);
        for (const std::string& source : sources) {
            const int fd = BoundUdp(ntohl(GvcpResponder::Parse(source)), 0);
            if (fd >= 0) {
                m_sources.push_back(fd);
            }
        }
        if (m_broadcast >= 0 && m_sources.size() == sources.size()) {
            m_thread = std::thread([this] { Serve(); });
        }
    }
    ~RogueResponder() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (int fd : m_sources) {
            close(fd);
        }
        if (m_broadcast >= 0) {
            close(m_broadcast);
        }
    }
    RogueResponder(const RogueResponder&) = delete;
    RogueResponder& operator=(const RogueResponder&) = delete;

    bool Running() const { return m_thread.joinable(); }
    long Sent() const { return m_sent; }

  private:
    // The n-th made-up device's answer: its own MAC, serial and address in 127.1.0.0/16.
    void Send(std::uint32_t n, std::uint16_t id, const sockaddr_in& to) {
        const std::uint32_t address = htonl(0x7f010000u | ((n % 0xfffeu) + 1));
        std::vector<std::uint8_t> answer =
            GvcpResponder::Ack(id, address, htonl(0xff000000u), "ROGUE-" + std::to_string(n),
                               static_cast<std::uint8_t>(n), "Orvix Rogue", "Claimed",
                               static_cast<std::uint8_t>(n >> 8));
        answer[8 + 10 + 2] = static_cast<std::uint8_t>(n >> 16);
        const int fd = m_sources[n % m_sources.size()];
        if (sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to) > 0) {
            ++m_sent;
        }
    }

    void Serve() {
        pollfd ready{m_broadcast, POLLIN, 0};
        std::uint32_t next = 0;
        while (!m_stop) {
            if (poll(&ready, 1, 50) <= 0) {
                continue;
            }
            std::array<std::uint8_t, 576> request{};
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t got = recvfrom(m_broadcast, request.data(), request.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (got < 8 || request[0] != 0x42 || request[3] != 0x02) {
                continue;
            }
            const auto id = static_cast<std::uint16_t>((request[6] << 8) | request[7]);
            // One flood for a round: its request comes once from each local address.
            if (m_flood.count() != 0 && id == m_flooded) {
                continue;
            }
            m_flooded = id;
            if (m_flood.count() == 0) {
                for (int n = 0; n < m_claimed; ++n) {
                    Send(static_cast<std::uint32_t>(n), id, from);
                }
                continue;
            }
            // Distinct answers to whoever asked, until the flood's time is up.
            const auto end = std::chrono::steady_clock::now() + m_flood;
            while (!m_stop && std::chrono::steady_clock::now() < end) {
                for (int i = 0; i < 64; ++i) {
                    Send(next++, id, from);
                }
            }
        }
    }

    int m_claimed;
    std::chrono::milliseconds m_flood;
    int m_broadcast = -1;
    std::vector<int> m_sources;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_sent{0};
    int m_flooded = -1;
    std::thread m_thread;
};

}  // namespace OrvixCameraTest
