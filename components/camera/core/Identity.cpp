#include "core/Identity.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <string>

namespace Orvix::Detail {
namespace {

// This library's own namespace for name-based identifiers (a random UUID, fixed for good).
constexpr std::array<std::uint8_t, 16> kNamespace{0x6b, 0x1d, 0x3e, 0x52, 0x90, 0x4f, 0x4c, 0x7a,
                                                  0xa3, 0x18, 0x2e, 0x95, 0x07, 0xc4, 0xd1, 0x6f};

const char* TransportName(Orvix::Transport transport) {
    switch (transport) {
        case Orvix::Transport::GigEVision:
            return "GigEVision";
        case Orvix::Transport::USB3Vision:
            return "USB3Vision";
        case Orvix::Transport::Simulated:
            break;
    }
    return "Simulated";
}

}  // namespace

Orvix::ZetGuid NameGuid(Orvix::Transport transport, std::string_view vendor, std::string_view model,
                        std::string_view serial) {
    // A separator that no name holds keeps ("ab", "c") and ("a", "bc") apart.
    std::string name = TransportName(transport);
    for (std::string_view part : {vendor, model, serial}) {
        name.push_back('\0');
        name.append(part);
    }
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(checksum, kNamespace.data(), kNamespace.size());
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(name.data()),
                      static_cast<gssize>(name.size()));
    std::array<std::uint8_t, 20> digest{};
    gsize length = digest.size();
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);
    // Version 5 and the RFC 4122 variant, as in a UUID's bytes 6 and 8.
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0fu) | 0x50u);
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3fu) | 0x80u);
    Orvix::ZetGuid guid{};
    for (int word = 0; word < 4; ++word) {
        for (int byte = 0; byte < 4; ++byte) {
            guid.value[word] = (guid.value[word] << 8) | digest[word * 4 + byte];
        }
    }
    return guid;
}

}  // namespace Orvix::Detail
