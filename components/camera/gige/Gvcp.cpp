/*
 * Talks to GigE Vision devices over UDP: finds them, checks or sets their addresses, reads single
 * registers and broadcasts action commands. Each exchange opens its own sockets, draws fresh
 * request ids, sends, then polls until a deadline passes or its tries run out, and takes only
 * datagrams that match its request. The packet modules encode and decode discovery, address and
 * action packets; register reads are built and parsed here. Between calls nothing survives but the
 * id counter. Numeric addresses are kept in host order and converted at the socket structures.
 */
#include "gige/Gvcp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace Orvix::Detail::Gvcp {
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

// Privilege reads of a round: a device that answers at all does so in far less, also on a
// loaded host.
constexpr std::chrono::milliseconds kReadWait(150);
// Sends per read, the first included. Discover() sizes its range of ids by this.
constexpr int kReadTries = 2;
// Packets taken from one socket before the round looks at the clock again.
constexpr int kBatch = 64;

// Request ids differ from one exchange to the next, so that a late answer to an earlier one, or
// one made up without seeing the request, does not count. `count` ids in a row, none of them 0 or
// 0xffff (Aravis's discovery id).
std::uint16_t RequestIds(std::size_t count) {
    // Seeded from the clock, so that two runs seldom start at the same ids; atomic, so that
    // concurrent calls draw from one sequence without a lock.
    static std::atomic<std::uint32_t> next{
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    // The first id lies in 1 to `span`, so the last of the row is at most 0xfffd: for `count` 100
    // the span is 0xff9a, and the row ends at 0xff9a + 99 = 0xfffd at the latest. `count` has to
    // stay below 0xfffe, or the modulus becomes zero or wraps.
    const std::uint32_t span = 0xfffeu - static_cast<std::uint32_t>(count);
    return static_cast<std::uint16_t>(
        1 + next.fetch_add(static_cast<std::uint32_t>(count) * 7919u) % span);
}

std::array<std::uint8_t, 12> ReadRegisterCommand(std::uint16_t id, std::uint32_t reg) {
    std::array<std::uint8_t, 12> request{};
    request[0] = kKey;
    request[1] = kAcknowledgeRequired;
    Put16(&request[2], kReadRegisterCommand);
    Put16(&request[4], 4);
    Put16(&request[6], id);
    Put32(&request[8], reg);
    return request;
}

// Closes the socket however the exchange ends.
struct Socket {
    int fd;
    explicit Socket(int descriptor) : fd(descriptor) {}
    // Leaves -1 behind, so that the moved-from object closes nothing. Vectors of sockets depend on
    // this when they grow; a copy would make two owners close one descriptor, hence the deleted
    // copies.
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

// One round in three stages: a broadcast from each interface that gave a socket, a loop that
// collects answers and follows up with unicast reads, and a pass that writes the read results into
// the devices. Discovery answers count during `listen`; `grace` is extra time for reads still
// under way. Failing to list the interfaces or to open the read socket gives an empty round, the
// same as hearing nobody.
Round Discover(std::chrono::milliseconds listen, std::chrono::milliseconds grace) {
    using Clock = std::chrono::steady_clock;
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
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        sockaddr_in local{};
        std::memcpy(&local, entry->ifa_addr, sizeof local);
        // Port 0 lets the kernel choose a free port for this interface's socket.
        local.sin_port = 0;
        // Without a netmask the mask stays 0, which every address satisfies, so that SameSubnet
        // then rests on the device's mask alone.
        std::uint32_t mask = 0;
        if (entry->ifa_netmask != nullptr) {
            sockaddr_in netmask{};
            std::memcpy(&netmask, entry->ifa_netmask, sizeof netmask);
            mask = ntohl(netmask.sin_addr.s_addr);
        }
        Socket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
        const int on = 1;
        if (socket.fd < 0 || setsockopt(socket.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            bind(socket.fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            continue;
        }
        locals.push_back(
            Local{entry->ifa_name, ntohl(local.sin_addr.s_addr), mask, std::move(socket)});
    }
    freeifaddrs(list);

    // All privilege reads leave from one socket, told apart by request id and device address.
    const Socket reads{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (reads.fd < 0) {
        return {};
    }
    const std::uint16_t discoveryId = RequestIds(1);
    // Ids for the whole round at once: two reads per device, each sent up to kReadTries times. An
    // id minus the first is then an index into `sentFor`.
    const std::uint16_t firstReadId = RequestIds(2 * kMaxDevices * kReadTries);
    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(kPort);
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const auto request = DiscoveryCommand(discoveryId);
    // In the order of `locals`, with the read socket last. The receive loop finds the interface by
    // that index, so no entry may be removed on the way.
    std::vector<pollfd> ready;
    for (const Local& local : locals) {
        // An interface that cannot broadcast is simply not asked.
        (void)sendto(local.socket.fd, request.data(), request.size(), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone);
        ready.push_back(pollfd{local.socket.fd, POLLIN, 0});
    }
    ready.push_back(pollfd{reads.fd, POLLIN, 0});

    using Identity = std::pair<std::array<std::uint8_t, 6>, std::string>;
    // A privilege read, or for an address two identities claim, a discovery request sent to the
    // address alone: what really has the address answers it.
    struct Read {
        std::uint32_t address;
        bool identity;
        int sent = 0;
        Clock::time_point next;
        std::optional<std::uint32_t> value;
        std::optional<Identity> who;
        bool Done() const { return identity ? who.has_value() : value.has_value(); }
    };
    // One of each per address, so at most two per device kept.
    std::vector<Read> pending;
    std::vector<std::uint16_t> sentFor;  // the read each request id went to, from firstReadId
    // Index in round.devices by MAC and serial. Devices are appended or replaced in place, so an
    // index stays right.
    std::map<Identity, std::size_t> known;
    std::map<std::uint32_t, std::size_t> perSource;
    // Passed over for their source, until they answer at their own address.
    std::map<Identity, Discovered> candidates;
    Round round;
    // Queues a read once per address and kind; it is due at once, so the loop's next pass sends
    // it.
    const auto ask = [&](std::uint32_t address, bool identity) {
        if (std::none_of(pending.begin(), pending.end(), [&](const Read& r) {
                return r.address == address && r.identity == identity;
            })) {
            pending.push_back(Read{address, identity, 0, Clock::now(), std::nullopt, std::nullopt});
        }
    };
    // Takes one discovery answer heard on interface `local`. An unknown identity becomes a new
    // device, is set aside as a candidate, or is just counted as passed over; a known one can only
    // improve its entry. A device entered or replaced here is asked for its privilege if it shares
    // the interface's subnet.
    const auto heard = [&](const Local& local, const sockaddr_in& from, DiscoveryAck ack) {
        Discovered discovered{
            std::move(ack), local.name, local.address, local.mask, ntohl(from.sin_addr.s_addr),
            std::nullopt,   false};
        const bool onSubnet =
            SameSubnet(discovered.ack.address, discovered.ack.mask, local.address, local.mask);
        // Copies, so the key outlives the move of `discovered` further down.
        const auto key = std::make_pair(discovered.ack.mac, discovered.ack.serial);
        const auto seen = known.find(key);
        if (seen == known.end()) {
            const auto fromSource = perSource.find(discovered.source);
            if (round.devices.size() >= kMaxDevices) {
                ++round.passedOver;
                return;
            }
            if (fromSource != perSource.end() && fromSource->second >= kMaxPerSource) {
                // One source answering for many is a rogue, or a host of several devices whose
                // broadcast answers all leave from its first address: a device that answers
                // at the address it claims, asked there alone, is kept.
                ++round.passedOver;
                const std::uint32_t claimed = discovered.ack.address;
                // A claimed address equal to the source would lead back to the very source that is
                // already full. Candidates count towards kMaxDevices, which bounds both them and
                // the reads sent for them.
                if (onSubnet && claimed != discovered.source &&
                    round.devices.size() + candidates.size() < kMaxDevices &&
                    candidates.find(key) == candidates.end()) {
                    candidates.emplace(key, std::move(discovered));
                    ask(claimed, true);
                }
                return;
            }
            ++perSource[discovered.source];
            known.emplace(key, round.devices.size());
            round.devices.push_back(std::move(discovered));
        } else {
            // The same device can be heard on several interfaces. Its first entry stays unless
            // that interface does not share the device's subnet and this one does: a later answer
            // on the matching interface then replaces it, and one on a second foreign interface
            // does not.
            Discovered& earlier = round.devices[seen->second];
            if (SameSubnet(earlier.ack.address, earlier.ack.mask, earlier.interfaceAddress,
                           earlier.interfaceMask) ||
                !onSubnet) {
                return;
            }
            // `perSource` was charged to the first source, so the entry keeps that one.
            const std::uint32_t source = earlier.source;
            earlier = std::move(discovered);
            earlier.source = source;
        }
        if (onSubnet) {
            const std::uint32_t address = round.devices[known.at(key)].ack.address;
            ask(address, false);
            // With two kept devices claiming one address, a privilege answer cannot tell which of
            // them sent it, so the address is also asked who it is.
            if (std::count_if(round.devices.begin(), round.devices.end(),
                              [&](const Discovered& d) { return d.ack.address == address; }) > 1) {
                ask(address, true);
            }
        }
    };

    // A candidate that answered at its claimed address: kept as a device heard from there.
    const auto promote = [&](const Identity& who, std::uint32_t address) {
        // Nothing happens unless the device is waiting as a candidate for exactly this address.
        // The caps are tested again, as others may have filled them since it was set aside.
        const auto candidate = candidates.find(who);
        if (candidate == candidates.end() || candidate->second.ack.address != address ||
            round.devices.size() >= kMaxDevices || known.count(who) != 0 ||
            perSource[address] >= kMaxPerSource) {
            return;
        }
        Discovered device = std::move(candidate->second);
        candidates.erase(candidate);
        device.source = address;
        ++perSource[address];
        // Takes back the count heard() added when it set this device aside.
        --round.passedOver;
        known.emplace(who, round.devices.size());
        round.devices.push_back(std::move(device));
        ask(address, false);
    };

    // With `listen` 500 ms and `grace` 300 ms, discovery answers are taken up to 500 ms and reads
    // up to 800 ms after this point.
    const auto started = Clock::now();
    const auto listenEnd = started + listen;
    const auto end = listenEnd + grace;
    // Each pass sends the reads that are due, sleeps until a datagram, the next due time or the
    // window's end, and then drains the sockets. Sending comes first, so reads queued by the
    // previous pass's answers leave without delay.
    for (;;) {
        const auto now = Clock::now();
        const bool listening = now < listenEnd;
        if (!listening) {
            // What still comes for discovery is no longer read: the sockets leave the poll.
            for (std::size_t i = 0; i + 1 < ready.size(); ++i) {
                // poll() skips a negative descriptor and clears its revents, so the entry can stay
                // and the indexes keep matching `locals`.
                ready[i].fd = -1;
            }
        }
        auto until = listening ? listenEnd : end;
        bool outstanding = false;
        for (Read& read : pending) {
            if (read.Done()) {
                continue;
            }
            if (read.next <= now && read.sent < kReadTries) {
                // `sentFor.size()` is the offset of this send, and the push_back below records the
                // read under it. A repeat thus gets an id of its own, and an answer to either send
                // counts.
                const auto id = static_cast<std::uint16_t>(firstReadId + sentFor.size());
                sockaddr_in device{};
                device.sin_family = AF_INET;
                device.sin_port = htons(kPort);
                device.sin_addr.s_addr = htonl(read.address);
                if (read.identity) {
                    const auto packet = DiscoveryCommand(id);
                    (void)sendto(reads.fd, packet.data(), packet.size(),
                                 MSG_NOSIGNAL | MSG_DONTWAIT,
                                 reinterpret_cast<const sockaddr*>(&device), sizeof device);
                } else {
                    const auto packet = ReadRegisterCommand(id, kControlChannelPrivilege);
                    (void)sendto(reads.fd, packet.data(), packet.size(),
                                 MSG_NOSIGNAL | MSG_DONTWAIT,
                                 reinterpret_cast<const sockaddr*>(&device), sizeof device);
                }
                sentFor.push_back(static_cast<std::uint16_t>(&read - pending.data()));
                ++read.sent;
                read.next = now + kReadWait;
            }
            // A read is given up one kReadWait after its last send: sent at 0 and 150 ms, it stops
            // holding the round at 300 ms. An answer that still arrives before the round ends is
            // taken.
            if (read.sent < kReadTries || read.next > now) {
                outstanding = true;
                until = std::min(until, read.next);
            }
        }
        // After the listening window the round ends as soon as no read is outstanding, and at
        // `end` in any case.
        if (now >= end || (!listening && !outstanding)) {
            break;
        }
        // Rounded up, as a remainder under a millisecond would otherwise become a timeout of 0 and
        // make the loop spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        if (poll(ready.data(), ready.size(), static_cast<int>(std::max<long long>(left, 0))) < 0) {
            break;
        }
        for (std::size_t i = 0; i < ready.size(); ++i) {
            if ((ready[i].revents & POLLIN) == 0) {
                continue;
            }
            const bool isReads = i + 1 == ready.size();
            // A bounded batch per socket, so that a flood on one cannot hold the round past its
            // end.
            for (int batch = 0; batch < kBatch; ++batch) {
                std::array<std::uint8_t, 576> answer{};
                sockaddr_in from{};
                socklen_t fromSize = sizeof from;
                const ssize_t got =
                    recvfrom(ready[i].fd, answer.data(), answer.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (got <= 0) {
                    break;
                }
                const auto size = static_cast<std::size_t>(got);
                if (isReads) {
                    // status, answer, length, ack id: an answer to a request of this round, from
                    // the address it went to.
                    if (size < 8 || Get16(&answer[0]) != 0 || from.sin_port != htons(kPort)) {
                        continue;
                    }
                    // The 16-bit subtraction wraps, so one test covers both ends: with first id
                    // 1000, id 999 gives 65535 and is refused, while id 1003 gives 3 and passes
                    // once four requests were sent.
                    const auto offset = static_cast<std::uint16_t>(Get16(&answer[6]) - firstReadId);
                    if (offset >= sentFor.size()) {
                        continue;
                    }
                    Read& read = pending[sentFor[offset]];
                    if (read.address != ntohl(from.sin_addr.s_addr)) {
                        continue;
                    }
                    if (read.identity) {
                        const std::optional<DiscoveryAck> ack =
                            ParseDiscoveryAck(answer.data(), size);
                        if (ack && ack->address == read.address) {
                            // Stored before promote(), which may grow `pending` and leave `read`
                            // dangling.
                            read.who = Identity{ack->mac, ack->serial};
                            // Copies: keeping a candidate adds to `pending`.
                            promote(Identity{ack->mac, ack->serial}, read.address);
                        }
                    } else if (size >= 12 && Get16(&answer[2]) == kReadRegisterAck &&
                               Get16(&answer[4]) >= 4) {
                        // then the register's value
                        read.value = Get32(&answer[8]);
                    }
                    continue;
                }
                std::optional<DiscoveryAck> ack = ParseDiscoveryAck(answer.data(), size);
                if (ack && ack->ackId == discoveryId) {
                    heard(locals[i], from, std::move(*ack));
                }
            }
        }
    }
    // Read results are joined only here, because answers arrive in any order and a device's entry
    // can be replaced during the loop. Devices off their interface's subnet are skipped and keep
    // an empty privilege.
    for (Discovered& device : round.devices) {
        if (!SameSubnet(device.ack.address, device.ack.mask, device.interfaceAddress,
                        device.interfaceMask)) {
            continue;
        }
        for (const Read& read : pending) {
            if (read.address != device.ack.address) {
                continue;
            }
            if (read.identity) {
                // An unanswered identity read holds no value and compares unequal, so `confirmed`
                // is false. A device without such a read keeps false too: false alone does not
                // mean that another device answered.
                device.confirmed = read.who == Identity{device.ack.mac, device.ack.serial};
            } else {
                device.privilege = read.value;
            }
        }
    }
    return round;
}

// Repeats a discovery request to `address` alone until the device with `mac` answers or `limit`
// has passed. With `wait` 300 ms and `limit` 1000 ms, requests leave at about 0, 300, 600 and 900
// ms, and the last one gets only 100 ms. Each has a new id and earlier ids no longer count, so
// `wait` must be longer than the device takes to answer.
bool AnswersAt(std::uint32_t address, const std::array<std::uint8_t, 6>& mac,
               std::chrono::milliseconds wait, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Socket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) {
        return false;
    }
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(kPort);
    device.sin_addr.s_addr = htonl(address);
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        const std::uint16_t id = RequestIds(1);
        const auto request = DiscoveryCommand(id);
        (void)sendto(socket.fd, request.data(), request.size(), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&device), sizeof device);
        const auto next = std::min(Clock::now() + wait, end);
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            pollfd ready{socket.fd, POLLIN, 0};
            if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) != 1) {
                break;
            }
            std::array<std::uint8_t, 576> answer{};
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t got = recvfrom(socket.fd, answer.data(), answer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (got <= 0 || ntohl(from.sin_addr.s_addr) != address) {
                continue;
            }
            const std::optional<DiscoveryAck> ack =
                ParseDiscoveryAck(answer.data(), static_cast<std::size_t>(got));
            // Id, MAC and claimed address all have to agree: another device that holds the address
            // is not a success.
            if (ack && ack->ackId == id && ack->mac == mac && ack->address == address) {
                return true;
            }
        }
    }
    return false;
}

// Broadcasts, because the device may have an address that cannot be reached from here; `mac` in
// the packet names it. True means an acknowledgement of the current try was heard. False covers a
// socket or send that failed as well as silence, and after silence the device may still have taken
// the address, since the acknowledgement itself can be lost.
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
        const std::uint16_t requestId = RequestIds(1);
        const auto request = ForceIpCommand(requestId, mac, address, mask, gateway);
        if (sendto(socket.fd, request.data(), request.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&everyone),
                   sizeof everyone) != static_cast<ssize_t>(request.size())) {
            return false;
        }
        pollfd ready{socket.fd, POLLIN, 0};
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

// `address` has to be dotted IPv4 text, as inet_pton takes no host names. Nothing is returned for
// other text, a failed send or `tries` requests without a matching answer; each try has its own
// id.
std::optional<std::uint32_t> ReadRegister(const std::string& address, std::uint32_t reg,
                                          std::chrono::milliseconds wait, int tries) {
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(kPort);
    if (inet_pton(AF_INET, address.c_str(), &device.sin_addr) != 1) {
        return std::nullopt;
    }
    // Once connected, the UDP socket receives from this address and port alone, which is why the
    // loop below checks no source.
    const Socket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0 ||
        connect(socket.fd, reinterpret_cast<const sockaddr*>(&device), sizeof device) != 0) {
        return std::nullopt;
    }
    for (int attempt = 0; attempt < tries; ++attempt) {
        const std::uint16_t requestId = RequestIds(1);
        const auto request = ReadRegisterCommand(requestId, reg);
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

}  // namespace Orvix::Detail::Gvcp

namespace Orvix::Detail::Gvcp {

// Lists the IPv4 addresses of interfaces that are up, one entry per address, so an interface with
// two addresses appears twice. SendAction() takes such a list. An empty result also stands for a
// failed query.
std::vector<LocalAddress> LocalAddresses() {
    std::vector<LocalAddress> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        const auto read = [](const sockaddr* from) {
            sockaddr_in in{};
            std::memcpy(&in, from, sizeof in);
            return ntohl(in.sin_addr.s_addr);
        };
        LocalAddress local;
        local.interfaceName = entry->ifa_name;
        local.address = read(entry->ifa_addr);
        // Without a netmask the address stands alone, and the broadcast computed below is the
        // address itself.
        local.mask = entry->ifa_netmask != nullptr ? read(entry->ifa_netmask) : 0xffffffffu;
        // ifa_broadaddr can share its storage with a point-to-point peer address, so the flag
        // decides whether it may be read. Otherwise the host bits are set: under a 24-bit mask the
        // last byte becomes 255.
        local.broadcast = (entry->ifa_flags & IFF_BROADCAST) != 0 && entry->ifa_broadaddr != nullptr
                              ? read(entry->ifa_broadaddr)
                              : (local.address | ~local.mask);
        found.push_back(std::move(local));
    }
    freeifaddrs(list);
    return found;
}

// Sends one action packet per target and gathers answers until `wait` is over, as the number of
// devices that will answer is unknown; with nothing sent it returns at once. `sendErrors` gets one
// entry per target in order, 0 for sent. The local vectors hold only the targets that were sent to
// and share one index: if the second of three fails, `sendErrors` has three entries and `targetOf`
// is {0, 2}.
ActionRound SendAction(const std::vector<LocalAddress>& targets, const Action& action,
                       std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    ActionRound round;
    // One id for every target, so an answer matches on whichever socket it arrives.
    const std::uint16_t id = RequestIds(1);
    const std::vector<std::uint8_t> packet =
        ActionCommandPacket(id, action.deviceKey, action.groupKey, action.groupMask, action.time);
    std::vector<Socket> sockets;
    std::vector<pollfd> ready;
    std::vector<Clock::time_point> sentAt;
    std::vector<std::size_t> targetOf;
    const auto end = Clock::now() + wait;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(targets[t].address);
        sockaddr_in everyone{};
        everyone.sin_family = AF_INET;
        everyone.sin_port = htons(kPort);
        everyone.sin_addr.s_addr = htonl(targets[t].broadcast);
        Socket socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
        const int on = 1;
        // Bound to the interface's address, the answers come back to this socket alone.
        if (socket.fd < 0 || setsockopt(socket.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            bind(socket.fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
            // Read before `socket` closes, as close() may change errno. The fallback keeps 0
            // reserved for success.
            round.sendErrors.push_back(errno != 0 ? errno : EINVAL);
            continue;
        }
        const auto now = Clock::now();
        if (sendto(socket.fd, packet.data(), packet.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&everyone),
                   sizeof everyone) != static_cast<ssize_t>(packet.size())) {
            round.sendErrors.push_back(errno != 0 ? errno : EIO);
            continue;
        }
        round.sendErrors.push_back(0);
        ready.push_back(pollfd{socket.fd, POLLIN, 0});
        sentAt.push_back(now);
        targetOf.push_back(t);
        // `ready` holds the bare descriptor; ownership moves here to keep it open until the call
        // returns.
        sockets.push_back(std::move(socket));
    }
    std::map<std::uint32_t, std::size_t> bySource;
    while (!ready.empty()) {
        const auto now = Clock::now();
        if (now >= end) {
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        if (poll(ready.data(), ready.size(), static_cast<int>(left)) < 0) {
            // A signal does not end the wait; the next pass works out the remaining time anew.
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (std::size_t i = 0; i < ready.size(); ++i) {
            if ((ready[i].revents & POLLIN) == 0) {
                continue;
            }
            // A bounded batch per socket, so that a flood on one cannot hold the call past its
            // end.
            for (int batch = 0; batch < kBatch; ++batch) {
                std::array<std::uint8_t, 576> answer{};
                sockaddr_in from{};
                socklen_t fromSize = sizeof from;
                const ssize_t got =
                    recvfrom(ready[i].fd, answer.data(), answer.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (got <= 0) {
                    break;
                }
                const auto arrived = Clock::now();
                const std::optional<ActionAnswer> parsed =
                    from.sin_port == htons(kPort)
                        ? ParseActionAnswer(answer.data(), static_cast<std::size_t>(got), id)
                        : std::nullopt;
                if (!parsed) {
                    ++round.ignored;
                    continue;
                }
                const std::uint32_t source = ntohl(from.sin_addr.s_addr);
                const auto latency =
                    std::chrono::duration_cast<std::chrono::microseconds>(arrived - sentAt[i]);
                const auto seen = bySource.find(source);
                if (seen != bySource.end()) {
                    // Only a device's final answer after its pending one counts.
                    ActionHeard& earlier = round.heard[seen->second];
                    // A device pending after 2 ms and finished after 40 ms ends up as one entry,
                    // final, with latency 40 ms. Repeats, and a pending answer after the final
                    // one, only raise `ignored`. Pending does not extend `wait`: without a final
                    // answer in time the entry stays pending.
                    if (earlier.answer.pending && !parsed->pending) {
                        earlier.answer = *parsed;
                        earlier.latency = latency;
                    } else {
                        ++round.ignored;
                    }
                    continue;
                }
                // The cap limits distinct sources; those already listed can still be completed
                // above.
                if (round.heard.size() >= kMaxDevices) {
                    ++round.ignored;
                    continue;
                }
                bySource.emplace(source, round.heard.size());
                round.heard.push_back(ActionHeard{targetOf[i], source, *parsed, latency});
            }
        }
    }
    return round;
}

}  // namespace Orvix::Detail::Gvcp
