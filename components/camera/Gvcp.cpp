/*
 * Talks to cameras over UDP: finds them by broadcast, gives one a new address, or reads one
 * register. Each call opens its own sockets, sends a request and polls for answers, and no state
 * is kept between calls. The two exchanges with a single device repeat the request up to `tries`
 * times, under a new id each time, and take only an answer that carries the current id. Numeric
 * addresses are in host order outside the socket structures and are converted where they enter or
 * leave them.
 */
#include "Gvcp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace OrvixCamera::Gvcp {
namespace {

constexpr std::uint8_t kKey = 0x42;
constexpr std::uint8_t kAcknowledgeRequired = 0x01;
constexpr std::uint16_t kReadRegisterCommand = 0x0080;
constexpr std::uint16_t kReadRegisterAck = 0x0081;

void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, static_cast<std::uint16_t>(value >> 16));
    Put16(at + 2, static_cast<std::uint16_t>(value));
}
std::uint16_t Get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}
std::uint32_t Get32(const std::uint8_t* at) {
    return (static_cast<std::uint32_t>(Get16(at)) << 16) | Get16(at + 2);
}

// Closes the socket however the exchange ends.
struct Socket {
    int fd;
    explicit Socket(int descriptor) : fd(descriptor) {}
    // The source gives up its descriptor, so only one of the two closes it. The list of interfaces
    // in Discover relies on this when it takes a socket over or grows.
    Socket(Socket&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket& operator=(Socket&&) = delete;
    ~Socket() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace

// Asks through one socket for each IPv4 address of an interface that is up, so the socket an
// answer arrives on tells which interface heard it. Returns an empty list when the interfaces
// cannot be listed or nobody answers. Senders of answers that do not parse go to `malformed` when
// it is given, once for each such datagram.
std::vector<Discovered> Discover(std::chrono::milliseconds wait,
                                 std::vector<std::uint32_t>* malformed) {
    struct Local {
        std::string name;
        std::uint32_t address, mask;
        Socket socket;
    };
    std::vector<Local> locals;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An entry may have no address at all, so the null test has to come before the family is
        // read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        sockaddr_in local{};
        std::memcpy(&local, entry->ifa_addr, sizeof local);
        // Port 0 lets the system choose a free port for the answers.
        local.sin_port = 0;
        // Without a netmask this stays 0, which matches any device on the interface's side of
        // SameSubnet and leaves the decision to the device's own mask.
        std::uint32_t mask = 0;
        if (entry->ifa_netmask != nullptr) {
            sockaddr_in netmask{};
            std::memcpy(&netmask, entry->ifa_netmask, sizeof netmask);
            mask = ntohl(netmask.sin_addr.s_addr);
        }
        Socket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
        const int on = 1;
        // The system refuses to send to the broadcast address unless SO_BROADCAST is set. An
        // interface that fails here is skipped, and leaving the scope closes its socket.
        if (socket.fd < 0 || setsockopt(socket.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            bind(socket.fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            continue;
        }
        // The name is copied into a string here, because the list that holds it is freed after the
        // loop.
        locals.push_back(
            Local{entry->ifa_name, ntohl(local.sin_addr.s_addr), mask, std::move(socket)});
    }
    freeifaddrs(list);

    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(kPort);
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const auto request = DiscoveryCommand(0x4e01);
    std::vector<pollfd> ready;
    for (const Local& local : locals) {
        // An interface that cannot broadcast is simply not asked.
        (void)sendto(local.socket.fd, request.data(), request.size(), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone);
        // Added even when the send failed, so that ready[i] and locals[i] stay the same interface;
        // the reading loop depends on this.
        ready.push_back(pollfd{local.socket.fd, POLLIN, 0});
    }

    std::vector<Discovered> found;
    // One deadline for the whole search on a clock that cannot be set back, so a stream of answers
    // does not prolong it.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is cut to whole milliseconds, so less than one counts as none. A
        // timeout or an error in poll also ends the search, with what was found so far.
        if (left.count() <= 0 || ready.empty() ||
            poll(ready.data(), ready.size(), static_cast<int>(left.count())) <= 0) {
            break;
        }
        for (std::size_t i = 0; i < ready.size(); ++i) {
            if ((ready[i].revents & POLLIN) == 0) {
                continue;
            }
            std::array<std::uint8_t, 1500> answer{};
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            // Does not block even though poll reported data: the datagram may be gone by now, and
            // waiting for another could outlast the deadline. One datagram is read per socket and
            // round; further ones make the next poll return at once.
            const ssize_t got = recvfrom(ready[i].fd, answer.data(), answer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (got <= 0) {
                continue;
            }
            std::optional<DiscoveryAck> ack =
                ParseDiscoveryAck(answer.data(), static_cast<std::size_t>(got));
            if (!ack) {
                if (malformed != nullptr) {
                    malformed->push_back(ntohl(from.sin_addr.s_addr));
                }
                continue;
            }
            const Local& local = locals[i];
            Discovered discovered{std::move(*ack), local.name, local.address, local.mask};
            // A camera heard through several interfaces answers on each of them, so MAC and serial
            // together decide whether it is already listed.
            const auto known = std::find_if(found.begin(), found.end(), [&](const Discovered& d) {
                return d.ack.mac == discovered.ack.mac && d.ack.serial == discovered.ack.serial;
            });
            if (known == found.end()) {
                found.push_back(std::move(discovered));
            } else if (!SameSubnet(known->ack.address, known->ack.mask, known->interfaceAddress,
                                   known->interfaceMask) &&
                       SameSubnet(discovered.ack.address, discovered.ack.mask,
                                  discovered.interfaceAddress, discovered.interfaceMask)) {
                *known = std::move(discovered);
            }
        }
    }
    return found;
}

// Returns true only on a matching acknowledgement. False does not prove that the device kept its
// old address, since the answer alone may have been lost.
bool ForceAddress(std::uint32_t local, const std::array<std::uint8_t, 6>& mac,
                  std::uint32_t address, std::uint32_t mask, std::uint32_t gateway,
                  std::chrono::milliseconds wait, int tries) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(local);
    const Socket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    const int on = 1;
    // Bound to the interface's address, the limited broadcast leaves by that interface alone.
    if (socket.fd < 0 || setsockopt(socket.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        bind(socket.fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
        return false;
    }
    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(kPort);
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    for (int attempt = 0; attempt < tries; ++attempt) {
        // A late answer to the first try carries 0x4d01 and is not taken for one to the second,
        // 0x4d02.
        const auto requestId = static_cast<std::uint16_t>(0x4d00 + attempt + 1);
        const auto request = ForceIpCommand(requestId, mac, address, mask, gateway);
        // A failed send ends the call at once, without using up the remaining tries.
        if (sendto(socket.fd, request.data(), request.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&everyone),
                   sizeof everyone) != static_cast<ssize_t>(request.size())) {
            return false;
        }
        pollfd ready{socket.fd, POLLIN, 0};
        // The wait starts afresh after each datagram that does not match, so it limits the silence
        // between datagrams and not the length of a try.
        while (poll(&ready, 1, static_cast<int>(wait.count())) == 1) {
            std::array<std::uint8_t, 64> answer{};
            const ssize_t got = recv(socket.fd, answer.data(), answer.size(), 0);
            if (got > 0 && IsAcknowledgement(answer.data(), static_cast<std::size_t>(got),
                                             kForceIpAck, requestId)) {
                return true;
            }
        }
    }
    return false;
}

// Gives the register's value in host order, or nothing when the address is unusable, a send fails
// or no try gets a matching answer.
std::optional<std::uint32_t> ReadRegister(const std::string& address, std::uint32_t reg,
                                          std::chrono::milliseconds wait, int tries) {
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(kPort);
    // Accepts dotted numbers only; a host name is refused, not looked up.
    if (inet_pton(AF_INET, address.c_str(), &device.sin_addr) != 1) {
        return std::nullopt;
    }
    const Socket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0 ||
        connect(socket.fd, reinterpret_cast<const sockaddr*>(&device), sizeof device) != 0) {
        // Connecting a UDP socket sends nothing. It fixes the peer, so the system passes on only
        // datagrams from this device's address and port.
        return std::nullopt;
    }
    for (int attempt = 0; attempt < tries; ++attempt) {
        const auto requestId = static_cast<std::uint16_t>(0x4f00 + attempt + 1);
        // Eight bytes of header and four for the register's address, which is the payload length
        // of 4 set below.
        std::array<std::uint8_t, 12> request{};
        request[0] = kKey;
        request[1] = kAcknowledgeRequired;
        Put16(&request[2], kReadRegisterCommand);
        Put16(&request[4], 4);
        Put16(&request[6], requestId);
        Put32(&request[8], reg);
        if (send(socket.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
            return std::nullopt;
        }
        pollfd ready{socket.fd, POLLIN, 0};
        while (poll(&ready, 1, static_cast<int>(wait.count())) == 1) {
            std::array<std::uint8_t, 64> answer{};
            const ssize_t got = recv(socket.fd, answer.data(), answer.size(), 0);
            // status, answer, length, ack id, then the register's value.
            if (got >= 12 && Get16(&answer[0]) == 0 && Get16(&answer[2]) == kReadRegisterAck &&
                Get16(&answer[4]) >= 4 && Get16(&answer[6]) == requestId) {
                return Get32(&answer[8]);
            }
        }
    }
    // Reached when each try ran out of time, or at once when `tries` is 0 or less.
    return std::nullopt;
}

}  // namespace OrvixCamera::Gvcp
