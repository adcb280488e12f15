/*
 * Translates between what users type or read and the library's own values. Camera names are
 * resolved against a discovery listing, first as identifiers and then as plain text, and the
 * result keeps indexes into that listing, so it is of use only beside the same vector.
 * Enumerations become fixed words, with a fallback for values outside the known ones. The
 * remaining functions compare a written setting with the text read back and convert IPv4 addresses
 * to and from numbers in host order.
 */
#include "Names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace OrvixTool {

Resolution ResolveCamera(const std::vector<Orvix::CameraInfo>& cameras, std::string_view name) {
    Resolution resolution;
    Orvix::ZetGuid guid{};
    if (Orvix::FromString(name, guid)) {
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            if (cameras[i].guid == guid) {
                resolution.matches.push_back(i);
            }
        }
    }
    // Also reached when the name parses as an identifier that no listed camera has: it may still
    // be somebody's serial or user id. The empty name is kept out because it would match every
    // camera whose serial, user id or address is empty.
    if (resolution.matches.empty() && !name.empty()) {
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            const Orvix::CameraInfo& c = cameras[i];
            if (c.serial == name || c.userId == name || c.address == name) {
                resolution.matches.push_back(i);
            }
        }
    }
    // A device flagged beside another (an address claimed twice) may be listed twice with one
    // identifier: that is still one camera.
    std::vector<std::size_t> distinct;
    // Keeps the first index for each identifier, so the listing's order survives. Matches 0, 2 and
    // 3, with 2 and 3 sharing an identifier, become 0 and 2: still Ambiguous. If all share one,
    // the result is Found.
    for (const std::size_t i : resolution.matches) {
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](std::size_t d) { return cameras[d].guid == cameras[i].guid; })) {
            distinct.push_back(i);
        }
    }
    resolution.matches = distinct;
    resolution.kind = distinct.empty()       ? Resolution::Kind::Unknown
                      : distinct.size() == 1 ? Resolution::Kind::Found
                                             : Resolution::Kind::Ambiguous;
    return resolution;
}

std::string CandidateLine(const Orvix::CameraInfo& camera) {
    // The serial has a placeholder because it leads the line; an empty address or user id is
    // simply left out.
    std::string line = camera.serial.empty() ? "(no serial)" : camera.serial;
    line += "  " + camera.model;
    if (!camera.address.empty()) {
        line += "  at " + camera.address;
    }
    if (!camera.userId.empty()) {
        line += "  user id \"" + camera.userId + "\"";
    }
    return line + "  id " + Orvix::ToString(camera.guid);
}

std::string TransportText(Orvix::Transport transport) {
    switch (transport) {
        case Orvix::Transport::GigEVision:
            return "GigE Vision";
        case Orvix::Transport::USB3Vision:
            return "USB3 Vision";
        case Orvix::Transport::Simulated:
            // Shares the return below with values outside the enumeration.
            break;
    }
    return "simulated";
}

std::string TransportWord(Orvix::Transport transport) {
    switch (transport) {
        case Orvix::Transport::GigEVision:
            return "gige";
        case Orvix::Transport::USB3Vision:
            return "usb3";
        case Orvix::Transport::Simulated:
            break;
    }
    return "simulated";
}

std::string StateWord(Orvix::CameraState state) {
    switch (state) {
        case Orvix::CameraState::Available:
            return "available";
        case Orvix::CameraState::InUse:
            return "in-use";
        case Orvix::CameraState::OtherSubnet:
            return "other-subnet";
        case Orvix::CameraState::Unreachable:
            return "unreachable";
        case Orvix::CameraState::NoAccess:
            return "no-access";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so
    // compilers that warn about unhandled enumerators can point here when one is added.
    return "unknown";
}

std::string StateText(Orvix::CameraState state) {
    // Derived from the JSON word, so a new state needs its word in one place only: "other-subnet"
    // becomes "other subnet". A change to StateWord changes this text too.
    std::string text = StateWord(state);
    std::replace(text.begin(), text.end(), '-', ' ');
    return text;
}

std::string KindWord(Orvix::FeatureKind kind) {
    switch (kind) {
        case Orvix::FeatureKind::Integer:
            return "integer";
        case Orvix::FeatureKind::Float:
            return "float";
        case Orvix::FeatureKind::Boolean:
            return "boolean";
        case Orvix::FeatureKind::Enumeration:
            return "enumeration";
        case Orvix::FeatureKind::String:
            return "string";
        case Orvix::FeatureKind::Command:
            return "command";
        case Orvix::FeatureKind::Register:
            return "register";
        case Orvix::FeatureKind::Category:
            return "category";
    }
    return "unknown";
}

std::string AccessWord(Orvix::FeatureAccess access) {
    switch (access) {
        case Orvix::FeatureAccess::None:
            return "none";
        case Orvix::FeatureAccess::Read:
            return "read";
        case Orvix::FeatureAccess::Write:
            return "write";
        case Orvix::FeatureAccess::ReadWrite:
            return "read-write";
    }
    return "none";
}

std::string VisibilityWord(Orvix::FeatureVisibility visibility) {
    switch (visibility) {
        case Orvix::FeatureVisibility::Beginner:
            return "beginner";
        case Orvix::FeatureVisibility::Expert:
            return "expert";
        case Orvix::FeatureVisibility::Guru:
            return "guru";
        case Orvix::FeatureVisibility::Invisible:
            return "invisible";
    }
    return "beginner";
}

namespace {

bool AsNumber(std::string_view text, double& value) {
    // Flags become 1 and 0, which lets "true" match a camera that answers "1". Only these
    // lowercase spellings count.
    if (text == "true" || text == "false") {
        value = text == "true" ? 1 : 0;
        return true;
    }
    // from_chars skips no white space itself, and the cast keeps isspace defined for bytes above
    // 0x7F.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    // from_chars accepts a minus but no plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up, so "10 ms" is no number and can match only as identical
    // text.
    return error == std::errc() && ptr == end && !text.empty();
}

}  // namespace

bool ReadsBackAs(std::string_view asked, std::string_view read) {
    if (asked == read) {
        return true;
    }
    double a = 0;
    double b = 0;
    if (!AsNumber(asked, a) || !AsNumber(read, b)) {
        return false;
    }
    // The tolerance is relative for large numbers and a flat 1e-9 where both are below 1. Asked
    // 10000 and read 10000.000001 differ by 1e-6, within the 1e-5 allowed; 5 and 5.0001 differ by
    // 1e-4, far above 5e-9.
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool ParseIpv4(std::string_view text, std::uint32_t& address) {
    std::uint32_t value = 0;
    int parts = 0;
    while (parts < 4) {
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        unsigned int part = 0;
        const auto [ptr, error] = std::from_chars(begin, end, part);
        // Parsing as unsigned already refuses signs and spaces, and an empty part gives an error.
        // The length test stops zero-padded parts such as "0001"; "010" passes and is read as
        // decimal 10.
        if (error != std::errc() || ptr == begin || ptr - begin > 3 || part > 255) {
            return false;
        }
        value = (value << 8) | part;
        ++parts;
        text.remove_prefix(static_cast<std::size_t>(ptr - begin));
        // Dots are wanted only between parts; one after the fourth is left in the text and refused
        // below.
        if (parts < 4) {
            if (text.empty() || text.front() != '.') {
                return false;
            }
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) {
        return false;
    }
    // Assigned only after everything has passed, so on false the caller's variable is unchanged.
    address = value;
    return true;
}

std::string Ipv4Text(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace OrvixTool
