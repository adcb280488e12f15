// The discovery acknowledgement's reader: any bytes are refused or read without reaching past
// them, and what is read keeps to its fields' sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gige/DiscoveryPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ack = Orvix::Detail::Gvcp::ParseDiscoveryAck(data, size);
    if (!ack) {
        return 0;
    }
    if (size < 8 + Orvix::Detail::Gvcp::kDiscoveryAckPayload || ack->vendor.size() > 32 ||
        ack->model.size() > 32 || ack->version.size() > 32 || ack->serial.size() > 16 ||
        ack->userName.size() > 16) {
        std::abort();
    }
    return 0;
}
