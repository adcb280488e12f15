// A recording read back: its index parsed once, each frame read from its file when asked.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "OrvixCamera.h"
#include "OrvixRecording.h"
#include "core/Backend.h"
#include "core/FrameMaker.h"
#include "files/SafeFiles.h"
#include "recording/ImageFiles.h"
#include "recording/RecordingIndex.h"
#include "recording/RecordingMaker.h"

namespace Orvix::Detail {

namespace {

// An index past this is not a recording's: some 10 million frames.
constexpr std::size_t kIndexCap = std::size_t{1} << 30;
// The limit ReadRegularFile is given for one PNG or TIFF file, 2^31 bytes or 2 GiB. Raw frames do
// not pass through it: their size comes from the index entry.
constexpr std::size_t kImageCap = std::size_t{1} << 31;

// A frame that owns its bytes.
struct StoredFrame : FrameBuffer {
    std::vector<std::uint8_t> bytes;
};

// Returns exactly `size` bytes from `offset` on, or throws; a short result is never handed back.
// Each call opens its own descriptor and pread takes its offset as an argument, so calls share no
// file position.
std::vector<std::uint8_t> ReadRange(const std::string& path, std::uint64_t offset,
                                    std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    }
    std::vector<std::uint8_t> bytes(size);
    std::size_t done = 0;
    // pread may give fewer bytes than asked. With size 10 and a first read of 6, the next asks for
    // 4 at offset + 6. A size of 0 reads nothing.
    while (done < size) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is kept before close, which may overwrite it. A read of 0 bytes is the end of
            // the file and sets no errno, so 0 here picks the message of its own.
            const int error = n < 0 ? errno : 0;
            ::close(fd);
            throw std::runtime_error(
                "cannot read " + path + ": " +
                (error != 0 ? std::strerror(error) : "the file ends before the frame does"));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

Recording RecordingMaker::Make(std::shared_ptr<const RecordingIndex> index) {
    Recording recording;
    recording.m_index = std::move(index);
    return recording;
}

}  // namespace Orvix::Detail

namespace Orvix {

Recording::Recording() noexcept = default;
Recording::~Recording() = default;
Recording::Recording(const Recording&) noexcept = default;
Recording& Recording::operator=(const Recording&) noexcept = default;
Recording::Recording(Recording&&) noexcept = default;
Recording& Recording::operator=(Recording&&) noexcept = default;

RecordingFormat Recording::Format() const noexcept {
    // A recording made by default, or moved from, holds no index: it reports Raw and a Count of 0.
    return m_index != nullptr ? m_index->format : RecordingFormat::Raw;
}

std::size_t Recording::Count() const noexcept {
    return m_index != nullptr ? m_index->frames.size() : 0;
}

const RecordedFrame& Recording::Entry(std::size_t index) const {
    // Count() is 0 without an index, so this check also covers the m_index dereference below. The
    // reference returned points into the index and is valid only while a Recording holds that
    // index.
    if (index >= Count()) {
        throw std::out_of_range("Recording: no frame " + std::to_string(index) + " of " +
                                std::to_string(Count()));
    }
    return m_index->frames[index];
}

Frame Recording::Read(std::size_t index) const {
    const RecordedFrame& entry = Entry(index);
    const std::string path = m_index->directory + "/" + entry.file;
    auto frame = std::make_shared<Detail::StoredFrame>();
    // Raw frames are cut out of the file by offset and size, and their shape comes from the index.
    // For PNG and TIFF the whole file is decoded and the shape comes from the image, so the
    // entry's offset, size, width and height go unused.
    if (m_index->format == RecordingFormat::Raw) {
        frame->bytes = Detail::ReadRange(path, entry.offset, entry.size);
        frame->width = entry.width;
        frame->height = entry.height;
        frame->pixelFormat = entry.pixelFormat;
    } else {
        const std::string file = Detail::ReadRegularFile(path, Detail::kImageCap, "frame file");
        Detail::ImagePixels pixels;
        std::string why;
        const bool read = m_index->format == RecordingFormat::Png
                              ? Detail::DecodePng(file, pixels, &why)
                              : Detail::DecodeTiff(file, pixels, &why);
        if (!read) throw std::runtime_error("cannot read " + path + ": " + why);
        frame->bytes = std::move(pixels.bytes);
        frame->width = pixels.width;
        frame->height = pixels.height;
        frame->pixelFormat = std::move(pixels.pixelFormat);
    }
    // Set only once `bytes` has its final contents, since replacing the vector's storage later
    // would leave `data` dangling.
    frame->data = frame->bytes.data();
    frame->size = frame->bytes.size();
    frame->frameId = entry.frameId;
    frame->timestamp = entry.timestamp;
    // Counts from 1 and follows the index number written in the entry, not its place in the list:
    // an entry numbered 0 gets sequence 1.
    frame->sequence = entry.index + 1;
    return Detail::FrameMaker::Make(std::move(frame));
}

Recording OpenRecording(const std::string& directory) {
    const std::string path = directory + "/" + Detail::kIndexFile;
    const std::string text = Detail::ReadRegularFile(path, Detail::kIndexCap, "recording index");
    return Detail::RecordingMaker::Make(
        std::make_shared<const Detail::RecordingIndex>(Detail::ParseIndex(text, directory)));
}

}  // namespace Orvix
