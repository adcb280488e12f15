// A GigE Vision camera's own address configuration: the persistent address or DHCP it takes when
// it restarts.
#include <arpa/inet.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "OrvixCamera.h"

namespace Orvix {
namespace {

std::uint32_t Parse(std::string_view text, const char* what) {
    in_addr address{};
    if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) {
        throw std::invalid_argument(std::string("not a dotted IPv4 ") + what + ": " +
                                    std::string(text));
    }
    return ntohl(address.s_addr);
}

// The device's own name where its description has it, else Aravis's node of the same bootstrap
// register, which Aravis adds for every GigE Vision device.
std::string Name(const Camera& camera, const std::string& standard) {
    for (const std::string& name : {standard, "Arv" + standard}) {
        try {
            camera.GetFeatureText(name);
            return name;
        } catch (const FeatureMissing&) {
        }
    }
    throw FeatureMissing(standard);
}

void RequireControl(const Camera& camera) {
    if (!camera.IsOpen()) {
        throw std::logic_error("the address configuration needs an open camera");
    }
}

}  // namespace

void GigECamera::SetPersistentAddress(std::string_view address, std::string_view mask,
                                      std::string_view gateway) {
    const std::uint32_t ip = Parse(address, "address");
    const std::uint32_t net = Parse(mask, "mask");
    const std::uint32_t via = Parse(gateway, "gateway");
    // A mask is ones, then zeros: its complement plus one is a power of two.
    const std::uint32_t host = ~net;
    if (net == 0 || (host & (host + 1)) != 0) {
        throw std::invalid_argument("not a subnet mask: " + std::string(mask));
    }
    if ((ip & host) == 0 || (ip & host) == host) {
        throw std::invalid_argument("not a device address on its subnet: " + std::string(address));
    }
    if (via != 0 && (via & net) != (ip & net)) {
        throw std::invalid_argument("the gateway " + std::string(gateway) +
                                    " is not on the subnet of " + std::string(address));
    }
    RequireControl(*this);
    const std::string addressName = Name(*this, "GevPersistentIPAddress");
    const std::string maskName = Name(*this, "GevPersistentSubnetMask");
    const std::string gatewayName = Name(*this, "GevPersistentDefaultGateway");
    const std::string persistent = Name(*this, "GevCurrentIPConfigurationPersistentIP");
    const std::string dhcp = Name(*this, "GevCurrentIPConfigurationDHCP");
    SetFeatureNumber(addressName, ip);
    SetFeatureNumber(maskName, net);
    SetFeatureNumber(gatewayName, via);
    // A device tries persistent first, then DHCP: off, so that the address asked for is used.
    SetFeatureText(dhcp, "false");
    SetFeatureText(persistent, "true");
}

void GigECamera::UseDhcp() {
    RequireControl(*this);
    const std::string persistent = Name(*this, "GevCurrentIPConfigurationPersistentIP");
    const std::string dhcp = Name(*this, "GevCurrentIPConfigurationDHCP");
    SetFeatureText(persistent, "false");
    SetFeatureText(dhcp, "true");
}

}  // namespace Orvix
