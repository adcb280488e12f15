// How the tool names cameras: a name given on the command line resolved against what discovery
// lists, and the words the output uses for transports, states and feature descriptions.
#pragma once

#include <orvix/OrvixCamera.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace OrvixTool {

// What a camera name resolved to among the cameras listed: one camera, none, or several. Found
// and Ambiguous carry the indexes of the matching cameras, in the listing's order.
struct Resolution {
    enum class Kind { Found, Unknown, Ambiguous };
    Kind kind = Kind::Unknown;
    std::vector<std::size_t> matches;
};

// A name is an identifier (in either case), a serial number, a user id or an IP address. An
// identifier names its camera alone; otherwise every camera whose serial, user id or address is
// the name matches.
Resolution ResolveCamera(const std::vector<Orvix::CameraInfo>& cameras, std::string_view name);

// One line that tells a candidate apart from the others: serial, model, address, user id, id.
std::string CandidateLine(const Orvix::CameraInfo& camera);

// "GigE Vision", "USB3 Vision", "simulated"; and their JSON words "gige", "usb3", "simulated".
std::string TransportText(Orvix::Transport transport);
std::string TransportWord(Orvix::Transport transport);
// "available", "in use", "other subnet", ...; and their JSON words "available", "in-use", ...
std::string StateText(Orvix::CameraState state);
std::string StateWord(Orvix::CameraState state);

std::string KindWord(Orvix::FeatureKind kind);
std::string AccessWord(Orvix::FeatureAccess access);
std::string VisibilityWord(Orvix::FeatureVisibility visibility);

// Whether the camera reads back what was asked for: the same text, or the same number within
// what a float's text may lose (flags as true/false or 1/0).
bool ReadsBackAs(std::string_view asked, std::string_view read);

// A dotted IPv4 address as a number, most significant byte first; false for anything else.
bool ParseIpv4(std::string_view text, std::uint32_t& address);
std::string Ipv4Text(std::uint32_t address);

}  // namespace OrvixTool
