// A stand-in GigE Vision device for action commands: it answers discovery (so that discovery
// lists it) and register reads, records every action command it receives, decides as a device
// would whether the command addresses it, and answers as it is told: a status, nothing, a
// pending answer first, or a rogue's answers. For the tests' private network namespace, where
// loopback's subnet broadcast is 127.255.255.255; it hears the broadcast of the subnet it is
// given alone.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GvcpResponder.h"

namespace OrvixCameraTest {

class ActionResponder {
  public:
    // The device's action keys and mask, as its ActionDeviceKey, ActionGroupKey and
    // ActionGroupMask would hold them.
    struct Keys {
        std::uint32_t device = 0, group = 0, mask = 0;
    };
    enum class Reply {
        Status,            // an ACTION_ACK with the status it is given
        Silent,            // nothing, even when addressed
        PendingThenAck,    // a PENDING_ACK, then the ACTION_ACK with the status
        PendingOnly,       // a PENDING_ACK and nothing after
        OtherId,           // an ACTION_ACK to another request id
        Truncated,         // the first six bytes of an ACTION_ACK
        OtherPort,         // a whole ACTION_ACK, but from another port than the protocol's
        Repeated,          // the same ACTION_ACK `count` times
        ManySources,       // an ACTION_ACK from each of `count` made-up loopback addresses
        PendingLengthLie,  // a PENDING_ACK whose length claims a payload the datagram lacks
    };

    // What one received action command held.
    struct Command {
        std::vector<std::uint8_t> bytes;
        std::uint8_t flags = 0;
        std::uint16_t length = 0, id = 0;
        std::uint32_t deviceKey = 0, groupKey = 0, groupMask = 0;
        std::optional<std::uint64_t> time;
        // The header and length agree with the size and the scheduled flag.
        bool wellFormed = false;
        // The standard's rule: device key equal, group key equal, masks sharing a bit.
        bool addressed = false;
    };

    ActionResponder(const std::string& own, Keys keys, Reply reply = Reply::Status,
                    std::uint16_t status = 0, const std::string& serial = "ORVX-ACT", int count = 0,
                    const std::string& broadcast = "127.255.255.255")
        : m_ownAddress(GvcpResponder::Parse(own)),
          m_keys(keys),
          m_reply(reply),
          m_status(status),
          m_serial(serial),
          m_count(count) {
        m_subnetBroadcast = BoundUdp(ntohl(GvcpResponder::Parse(broadcast)));
        m_limitedBroadcast = BoundUdp(INADDR_BROADCAST);
        m_own = BoundUdp(ntohl(m_ownAddress));
        m_otherPort = BoundUdp(ntohl(m_ownAddress), 0);
        if (m_subnetBroadcast >= 0 && m_limitedBroadcast >= 0 && m_own >= 0 && m_otherPort >= 0) {
            m_thread = std::thread([this] { Serve(); });
        }
    }
    ~ActionResponder() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (int fd : {m_subnetBroadcast, m_limitedBroadcast, m_own, m_otherPort}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    ActionResponder(const ActionResponder&) = delete;
    ActionResponder& operator=(const ActionResponder&) = delete;

    bool Running() const { return m_thread.joinable(); }
    std::vector<Command> Commands() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }

    static std::uint16_t Get16(const std::uint8_t* at) {
        return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
    }
    static std::uint32_t Get32(const std::uint8_t* at) {
        return (static_cast<std::uint32_t>(Get16(at)) << 16) | Get16(at + 2);
    }

  private:
    static std::array<std::uint8_t, 12> Answer(std::uint16_t status, std::uint16_t answer,
                                               std::uint16_t length, std::uint16_t id,
                                               std::uint16_t completion = 0) {
        return {static_cast<std::uint8_t>(status >> 8),
                static_cast<std::uint8_t>(status),
                static_cast<std::uint8_t>(answer >> 8),
                static_cast<std::uint8_t>(answer),
                static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length),
                static_cast<std::uint8_t>(id >> 8),
                static_cast<std::uint8_t>(id),
                0,
                0,
                static_cast<std::uint8_t>(completion >> 8),
                static_cast<std::uint8_t>(completion)};
    }

    void Send(int fd, const std::uint8_t* data, std::size_t size, const sockaddr_in& to) const {
        sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    void Serve() {
        std::array<pollfd, 3> ready{
            {{m_subnetBroadcast, POLLIN, 0}, {m_limitedBroadcast, POLLIN, 0}, {m_own, POLLIN, 0}}};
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
                if (got < 8 || request[0] != 0x42) {
                    continue;
                }
                const std::uint16_t command = Get16(&request[2]);
                const std::uint16_t id = Get16(&request[6]);
                if (command == 0x0002) {  // DISCOVERY_CMD
                    const std::vector<std::uint8_t> ack = GvcpResponder::Ack(
                        id, m_ownAddress, htonl(0xff000000u), m_serial,
                        static_cast<std::uint8_t>(ntohl(m_ownAddress)), "Orvix Test", "Actions");
                    Send(m_own, ack.data(), ack.size(), from);
                } else if (command == 0x0080 && got >= 12) {  // READREG_CMD: every register 0
                    auto ack = Answer(0, 0x0081, 4, id);
                    ack[8] = ack[9] = ack[10] = ack[11] = 0;
                    Send(m_own, ack.data(), ack.size(), from);
                } else if (command == 0x0100) {  // ACTION_CMD
                    Action(request.data(), static_cast<std::size_t>(got), from);
                }
            }
        }
    }

    void Action(const std::uint8_t* request, std::size_t size, const sockaddr_in& from) {
        Command c;
        c.bytes.assign(request, request + size);
        c.flags = request[1];
        c.length = Get16(request + 4);
        c.id = Get16(request + 6);
        const bool scheduled = (c.flags & 0x80) != 0;
        const std::size_t payload = scheduled ? 20 : 12;
        c.wellFormed = c.length == payload && size == 8 + payload && c.id != 0;
        if (size >= 20) {
            c.deviceKey = Get32(request + 8);
            c.groupKey = Get32(request + 12);
            c.groupMask = Get32(request + 16);
        }
        if (scheduled && size >= 28) {
            c.time = (static_cast<std::uint64_t>(Get32(request + 20)) << 32) | Get32(request + 24);
        }
        c.addressed = c.wellFormed && c.deviceKey == m_keys.device && c.groupKey == m_keys.group &&
                      (c.groupMask & m_keys.mask) != 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_commands.push_back(c);
        }
        // A device answers only a command that addresses it and asks for an answer.
        if (!c.addressed || (c.flags & 0x01) == 0) {
            return;
        }
        const auto ack = Answer(m_status, 0x0101, 0, c.id);
        const auto pending = Answer(0, 0x0089, 4, c.id, 50);
        switch (m_reply) {
            case Reply::Status:
                Send(m_own, ack.data(), 8, from);
                break;
            case Reply::Silent:
                break;
            case Reply::PendingThenAck:
                Send(m_own, pending.data(), pending.size(), from);
                Send(m_own, ack.data(), 8, from);
                break;
            case Reply::PendingOnly:
                Send(m_own, pending.data(), pending.size(), from);
                break;
            case Reply::OtherId: {
                const auto other =
                    Answer(m_status, 0x0101, 0, static_cast<std::uint16_t>(c.id + 1));
                Send(m_own, other.data(), 8, from);
                break;
            }
            case Reply::Truncated:
                Send(m_own, ack.data(), 6, from);
                break;
            case Reply::OtherPort:
                Send(m_otherPort, ack.data(), 8, from);
                break;
            case Reply::Repeated:
                for (int n = 0; n < m_count; ++n) {
                    Send(m_own, ack.data(), 8, from);
                }
                break;
            case Reply::ManySources:
                // 127.2.0.1 onwards: all of 127.0.0.0/8 is local, so each can be bound.
                for (int n = 0; n < m_count; ++n) {
                    const int fd = BoundUdp(0x7f020000u + 1 + static_cast<std::uint32_t>(n));
                    if (fd >= 0) {
                        Send(fd, ack.data(), 8, from);
                        close(fd);
                    }
                }
                break;
            case Reply::PendingLengthLie: {
                auto lie = pending;
                lie[4] = 0xff;
                lie[5] = 0xff;
                Send(m_own, lie.data(), 8, from);
                break;
            }
        }
    }

    std::uint32_t m_ownAddress;  // network order
    Keys m_keys;
    Reply m_reply;
    std::uint16_t m_status;
    std::string m_serial;
    int m_count;
    int m_subnetBroadcast = -1, m_limitedBroadcast = -1, m_own = -1, m_otherPort = -1;
    mutable std::mutex m_mutex;
    std::vector<Command> m_commands;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace OrvixCameraTest
