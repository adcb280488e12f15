// The viewer comparison's fake GigE Vision camera, in a process of its own so that its work
// counts for neither window: Aravis's fake on an address, each frame marked with its number and
// the time it was made noted in a shared file (FrameMarks.h).
//   orvix_viewer_fake <address> <serial> <marks file>
// Prints "ready" once it answers; runs until killed. Refuses outside a private network namespace.
#include <arv.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "FrameMarks.h"
#include "NetNamespace.h"

namespace {

using OrvixBench::FrameMarks;

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One byte a pixel (Mono8 and the 8-bit Bayer formats): a moving ramp around the mark, so that
// every frame differs from the last.
void Fill(ArvBuffer* buffer, void* data, guint32 /*exposure*/, guint32 /*gain*/,
          ArvPixelFormat /*format*/) {
    auto* marks = static_cast<FrameMarks*>(data);
    std::size_t size = 0;
    auto* pixels =
        static_cast<std::uint8_t*>(const_cast<void*>(arv_buffer_get_data(buffer, &size)));
    const int width = arv_buffer_get_image_width(buffer);
    const int height = arv_buffer_get_image_height(buffer);
    // The buffer is the payload's size; its received size is set only once it is filled.
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return;
    }
    const std::uint64_t frame = marks->made.load(std::memory_order_relaxed);
    for (int y = 0; y < height; ++y) {
        std::memset(pixels + static_cast<std::size_t>(y) * width,
                    static_cast<int>((static_cast<std::uint64_t>(y) + frame) & 0xff),
                    static_cast<std::size_t>(width));
    }
    const int block = std::min({FrameMarks::kBlock, width / 2, height});
    const int high = FrameMarks::Level(static_cast<int>((frame >> 4) & 15));
    const int low = FrameMarks::Level(static_cast<int>(frame & 15));
    for (int y = 0; y < block; ++y) {
        std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width;
        std::memset(row, high, static_cast<std::size_t>(block));
        std::memset(row + block, low, static_cast<std::size_t>(block));
    }
    FrameMarks::Slot& slot = marks->slots[frame % FrameMarks::kSlots];
    slot.madeNs.store(MonotonicNs(), std::memory_order_relaxed);
    slot.frame.store(frame, std::memory_order_release);
    marks->made.store(frame + 1, std::memory_order_release);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string why = OrvixCameraTest::WhyNotPrivate();
    if (!why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <address> <serial> <marks file>\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[3], O_RDWR);
    void* shared =
        fd < 0 ? MAP_FAILED
               : mmap(nullptr, sizeof(FrameMarks), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (shared == MAP_FAILED) {
        std::fprintf(stderr, "cannot map %s\n", argv[3]);
        return 1;
    }
    ArvGvFakeCamera* fake = arv_gv_fake_camera_new(argv[1], argv[2]);
    if (fake == nullptr || arv_gv_fake_camera_is_running(fake) == FALSE) {
        std::fprintf(stderr, "the fake camera did not start on %s\n", argv[1]);
        return 1;
    }
    arv_fake_camera_set_fill_pattern(arv_gv_fake_camera_get_fake_camera(fake), Fill, shared);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}
