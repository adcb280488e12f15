// Action commands: where they go (the interfaces discovery found devices on, or the one named),
// and the report of who answered.
#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "OrvixCamera.h"
#include "core/InProcessActions.h"
#include "core/LastDiscovery.h"
#include "gige/Gvcp.h"

namespace Orvix {
namespace {

namespace Gvcp = Orvix::Detail::Gvcp;

// Devices answer within milliseconds, or say they need longer; a call that waits longer than
// this is a mistake, not a wait for a device.
constexpr std::chrono::milliseconds kLongestWait(10000);

// Both overloads of SendActionCommand call this before they deliver anything, so a refused command
// reaches neither the devices in the process nor the network.
void Check(const ActionCommand& command, std::chrono::milliseconds ackTimeout) {
    if (command.groupMask == 0) {
        throw std::invalid_argument(
            "an action command's group mask of 0 addresses no device: a device acts only where "
            "the mask shares a bit with its own");
    }
    // The upper limit itself passes: 10000 ms is taken, while 10001 ms, 0 and negative values are
    // refused.
    if (ackTimeout.count() <= 0 || ackTimeout > kLongestWait) {
        throw std::invalid_argument(
            "an action command's acknowledgement timeout must be above 0 "
            "and at most 10000 ms, not " +
            std::to_string(ackTimeout.count()) + " ms");
    }
}

std::optional<std::uint32_t> Dotted(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return ntohl(address.s_addr);
}

// One target a subnet of an interface: the first of its addresses there sends.
void Add(std::vector<Gvcp::LocalAddress>& targets, const Gvcp::LocalAddress& local) {
    if (std::none_of(targets.begin(), targets.end(), [&](const Gvcp::LocalAddress& t) {
            return t.interfaceName == local.interfaceName && t.broadcast == local.broadcast;
        })) {
        targets.push_back(local);
    }
}

ActionReport Send(const ActionCommand& command, std::chrono::milliseconds ackTimeout,
                  const std::vector<Gvcp::LocalAddress>& targets,
                  const std::vector<CameraInfo>& discovered) {
    const Gvcp::ActionRound round = Gvcp::SendAction(
        targets,
        Gvcp::Action{command.deviceKey, command.groupKey, command.groupMask, command.actionTime},
        ackTimeout);
    ActionReport report;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        ActionInterface sent{targets[i].interfaceName, Gvcp::DottedAddress(targets[i].address),
                             Gvcp::DottedAddress(targets[i].broadcast), ""};
        // The list of errors may be shorter than the targets; a target beyond its end counts as
        // sent. A failed target stays in the report with the system's wording of its error.
        if (i < round.sendErrors.size() && round.sendErrors[i] != 0) {
            sent.error = std::system_category().message(round.sendErrors[i]);
        }
        report.interfaces.push_back(std::move(sent));
    }
    for (const Gvcp::ActionHeard& heard : round.heard) {
        ActionAcknowledgement ack;
        ack.deviceAddress = Gvcp::DottedAddress(heard.source);
        // Where a forged answer copies a device's address, the one not flagged is the device.
        const CameraInfo* device = nullptr;
        // The first entry with the answer's address is kept unless it is Unreachable, in which
        // case a later entry with that address replaces it. An answer from an address discovery
        // did not list still gets its acknowledgement, with guid and serial left as they were.
        for (const CameraInfo& info : discovered) {
            if (info.address == ack.deviceAddress &&
                (device == nullptr || device->state == CameraState::Unreachable)) {
                device = &info;
            }
        }
        if (device != nullptr) {
            ack.guid = device->guid;
            ack.serial = device->serial;
        }
        ack.status = heard.answer.status;
        ack.statusName = Gvcp::StatusName(heard.answer.status);
        ack.pending = heard.answer.pending;
        ack.interfaceName = targets[heard.target].interfaceName;
        ack.latency = heard.latency;
        report.acknowledgements.push_back(std::move(ack));
    }
    report.ignored = round.ignored;
    return report;
}

}  // namespace

namespace Detail {

// This delivers the command as well as collecting the answers, so it is called once for a command.
// Address, guid and latency keep their defaults here, and kInProcess takes the place of an
// interface's name.
std::vector<ActionAcknowledgement> InProcessAcknowledgements(const ActionCommand& command) {
    std::vector<ActionAcknowledgement> acks;
    for (const InProcessAck& taken : DeliverInProcessAction(
             command.deviceKey, command.groupKey, command.groupMask, command.actionTime)) {
        ActionAcknowledgement ack;
        ack.serial = taken.device;
        ack.status = taken.status;
        ack.statusName = Gvcp::StatusName(taken.status);
        ack.interfaceName = kInProcess;
        acks.push_back(std::move(ack));
    }
    return acks;
}

}  // namespace Detail

ActionReport SendActionCommand(const ActionCommand& command, std::chrono::milliseconds ackTimeout) {
    Check(command, ackTimeout);
    // The devices in the process act first: the network's answers take the whole timeout.
    std::vector<ActionAcknowledgement> inProcess = Detail::InProcessAcknowledgements(command);
    const std::vector<Gvcp::LocalAddress> locals = Gvcp::LocalAddresses();
    const std::vector<CameraInfo> discovered = Detail::LastDiscoveredGigE();
    std::vector<Gvcp::LocalAddress> targets;
    // Set for a readable interface address even when that interface is gone. If discovery used one
    // interface and it has since gone down, targets stays empty and the report names the lost one,
    // instead of the command going out on interfaces where no device was found.
    bool found = false;
    for (const CameraInfo& info : discovered) {
        const std::optional<std::uint32_t> address = Dotted(info.interfaceAddress);
        if (!address) {
            continue;
        }
        found = true;
        // Name and address must both match, since an address may have moved to another interface
        // since discovery ran.
        const auto local = std::find_if(locals.begin(), locals.end(), [&](const auto& l) {
            return l.address == *address && l.interfaceName == info.interfaceName;
        });
        if (local != locals.end()) {
            Add(targets, *local);
        }
    }
    // Interfaces that found devices and are gone since say so in the report.
    std::vector<ActionInterface> gone;
    for (const CameraInfo& info : discovered) {
        const std::optional<std::uint32_t> address = Dotted(info.interfaceAddress);
        const std::optional<std::uint32_t> mask = Dotted(info.interfaceMask);
        if (!address || std::any_of(locals.begin(), locals.end(), [&](const auto& l) {
                return l.address == *address && l.interfaceName == info.interfaceName;
            })) {
            continue;
        }
        ActionInterface lost{info.interfaceName, info.interfaceAddress,
                             Gvcp::DottedAddress(*address | ~mask.value_or(0xffffffffu)),
                             "the interface is no longer up with this address"};
        // Several devices may have been found through the same interface; it is reported lost
        // once.
        if (std::none_of(gone.begin(), gone.end(), [&](const ActionInterface& g) {
                return g.name == lost.name && g.localAddress == lost.localAddress;
            })) {
            gone.push_back(std::move(lost));
        }
    }
    // With no usable discovery result the command goes out on the local interfaces, one target a
    // subnet.
    if (!found) {
        for (const Gvcp::LocalAddress& local : locals) {
            Add(targets, local);
        }
    }
    ActionReport report = Send(command, ackTimeout, targets, discovered);
    report.interfaces.insert(report.interfaces.end(), gone.begin(), gone.end());
    // Acknowledgements from the process go ahead of the network's. Their strings are moved out, so
    // inProcess must not be read after this.
    report.acknowledgements.insert(report.acknowledgements.begin(),
                                   std::make_move_iterator(inProcess.begin()),
                                   std::make_move_iterator(inProcess.end()));
    return report;
}

// Sends through the named interface alone and leaves out the devices in the process. The last
// discovery serves here just to put guid and serial to the answers.
ActionReport SendActionCommand(const ActionCommand& command, std::chrono::milliseconds ackTimeout,
                               std::string_view localInterface) {
    Check(command, ackTimeout);
    const std::string named(localInterface);
    const std::vector<Gvcp::LocalAddress> locals = Gvcp::LocalAddresses();
    const std::optional<std::uint32_t> address = Dotted(named);
    std::vector<Gvcp::LocalAddress> targets;
    for (const Gvcp::LocalAddress& local : locals) {
        // Text that reads as an address is compared with addresses and is not tried as a name. A
        // name may match several addresses, which gives one target for each subnet.
        if (address ? local.address == *address : local.interfaceName == named) {
            Add(targets, local);
        }
    }
    if (targets.empty()) {
        throw std::invalid_argument("no IPv4 interface that is up has the " +
                                    std::string(address ? "address " : "name ") +
                                    (named.empty() ? "\"\"" : named));
    }
    return Send(command, ackTimeout, targets, Detail::LastDiscoveredGigE());
}

}  // namespace Orvix
