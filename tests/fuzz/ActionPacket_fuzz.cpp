// The action answer's reader: any bytes are refused or read without reaching past them, and a
// pending answer is read only where its payload arrived.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gige/ActionPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The request id the bytes claim to answer, so that the reader gets past its first check.
    const auto id = static_cast<std::uint16_t>(size >= 8 ? (data[6] << 8) | data[7] : 0);
    const auto answer = Orvix::Detail::Gvcp::ParseActionAnswer(data, size, id);
    if (!answer) {
        return 0;
    }
    if (size < 8 || (answer->pending && size < 12) ||
        Orvix::Detail::Gvcp::StatusName(answer->status).empty()) {
        std::abort();
    }
    return 0;
}
