#include "Gvcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace OrvixCamera::Gvcp {
namespace {

constexpr std::uint16_t kPort = 3956;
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
    ~Socket() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace

std::optional<std::uint32_t> ReadRegister(const std::string& address, std::uint32_t reg,
                                          std::chrono::milliseconds wait, int tries) {
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(kPort);
    if (inet_pton(AF_INET, address.c_str(), &device.sin_addr) != 1) {
        return std::nullopt;
    }
    const Socket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0 ||
        connect(socket.fd, reinterpret_cast<const sockaddr*>(&device), sizeof device) != 0) {
        return std::nullopt;
    }
    for (int attempt = 0; attempt < tries; ++attempt) {
        const auto requestId = static_cast<std::uint16_t>(0x4f00 + attempt + 1);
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
    return std::nullopt;
}

}  // namespace OrvixCamera::Gvcp
