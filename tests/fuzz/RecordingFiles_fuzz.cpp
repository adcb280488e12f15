// What a recording reads from its directory: any bytes as an index are read or refused with a
// runtime_error, each frame read naming only a file of its own directory; any bytes as a TIFF or
// PNG file are read or refused, and what is read holds exactly its width, height and depth.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "recording/ImageFiles.h"
#include "recording/RecordingIndex.h"

namespace {

std::size_t Bytes(const std::string& format) {
    if (format == "Mono8") return 1;
    if (format == "Mono16") return 2;
    if (format == "RGB8") return 3;
    return 6;
}

void CheckPixels(const Orvix::Detail::ImagePixels& pixels) {
    if (pixels.bytes.size() !=
        std::size_t{pixels.width} * pixels.height * Bytes(pixels.pixelFormat)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const Orvix::Detail::RecordingIndex index = Orvix::Detail::ParseIndex(text, "dir");
        for (const Orvix::RecordedFrame& frame : index.frames) {
            if (frame.file.find('/') != std::string::npos || frame.file == "..") std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    // Images of a few pixels only: the fuzzer's inputs name their sizes, and a cut-short file is
    // refused before anything that size is made.
    Orvix::Detail::ImagePixels pixels;
    std::string why;
    if (Orvix::Detail::DecodeTiff(text, pixels, &why)) CheckPixels(pixels);
    if (Orvix::Detail::DecodePng(text, pixels, &why)) CheckPixels(pixels);
    return 0;
}
