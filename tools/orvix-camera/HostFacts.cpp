/*
 * Asks the kernel for facts about network interfaces, reads single numbers from files and lists
 * the host's IPv4 addresses. A Fact gets its value on success and otherwise a reason in `why`, so
 * callers can report what could not be learnt. The interface questions share one helper, which
 * opens a socket for a single ioctl and runs the caller's callback only if that succeeded. The
 * address list carries no reason: a failure gives an empty list.
 */
#include "HostFacts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace OrvixTool {

namespace {

// An ioctl on a datagram socket for the named interface; errno's text when it fails.
template <typename Body>
std::string AskInterface(const std::string& interface, ifreq& request, unsigned long call,
                         Body&& after) {
    // IFNAMSIZ counts the closing null, so a name of that length would be cut and could match
    // another interface.
    if (interface.size() >= IFNAMSIZ) {
        return "no interface is named so";
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::strerror(errno);
    }
    // Callers pass a zeroed request, so the last byte stays null after this copy.
    std::strncpy(request.ifr_name, interface.c_str(), IFNAMSIZ - 1);
    const int result = ioctl(fd, call, &request);
    // Saved first because close may overwrite errno.
    const int error = errno;
    close(fd);
    if (result != 0) {
        return std::strerror(error);
    }
    after();
    return {};
}

}  // namespace

Doctor::Fact<unsigned int> InterfaceFlags(const std::string& interface) {
    Doctor::Fact<unsigned int> fact;
    ifreq request{};
    // ifr_flags is a signed short; without the cast, a set top bit would spread through the upper
    // half of the wider value.
    fact.why = AskInterface(interface, request, SIOCGIFFLAGS,
                            [&] { fact.value = static_cast<unsigned short>(request.ifr_flags); });
    return fact;
}

Doctor::Fact<int> InterfaceMtu(const std::string& interface) {
    Doctor::Fact<int> fact;
    ifreq request{};
    fact.why = AskInterface(interface, request, SIOCGIFMTU, [&] { fact.value = request.ifr_mtu; });
    return fact;
}

Doctor::Fact<long> InterfaceSpeed(const std::string& interface) {
    Doctor::Fact<long> fact;
    const Doctor::Fact<unsigned int> flags = InterfaceFlags(interface);
    // If the flags cannot be read, the driver is asked anyway and its failure supplies the reason.
    if (flags.value && (*flags.value & IFF_LOOPBACK) != 0) {
        fact.why = "loopback has no link speed";
        return fact;
    }
    ethtool_cmd command{};
    command.cmd = ETHTOOL_GSET;
    ifreq request{};
    // The driver's answer lands in `command` through this pointer, not in the request, so the
    // callback has nothing to copy.
    request.ifr_data = reinterpret_cast<char*>(&command);
    const std::string why = AskInterface(interface, request, SIOCETHTOOL, [] {});
    if (!why.empty()) {
        fact.why = "its driver gives none (" + why + "), as a virtual link's does";
        return fact;
    }
    const std::uint32_t speed = ethtool_cmd_speed(&command);
    // The speed is joined from two 16-bit halves: 0xFFFF is an unknown low half beside a zero high
    // half, SPEED_UNKNOWN has both halves set.
    if (speed == 0 || speed == static_cast<std::uint32_t>(SPEED_UNKNOWN) || speed == 0xFFFF) {
        fact.why = "its driver says unknown: no link, or a virtual link";
        return fact;
    }
    fact.value = static_cast<long>(speed);
    return fact;
}

Doctor::Fact<std::int64_t> NumberIn(const std::string& path) {
    Doctor::Fact<std::int64_t> fact;
    std::ifstream in(path);
    std::int64_t value = 0;
    // Takes the first number and ignores what follows; a missing file and one that starts with no
    // number end in the same reason.
    if (in >> value) {
        fact.value = value;
    } else {
        fact.why = path + " cannot be read";
    }
    return fact;
}

std::vector<std::uint32_t> LocalAddresses() {
    std::vector<std::uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface without an address is listed with a null ifa_addr.
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            addresses.push_back(ntohl(in->sin_addr.s_addr));
        }
    }
    freeifaddrs(list);
    return addresses;
}

}  // namespace OrvixTool
