// Releases of drawing-library objects kept to the thread that draws.
//
// The drawing library (libgdiplus, with cairo and Xlib under it) is not safe from two threads.
// The toolkit itself leaves objects to the runtime's finalizer thread: every new form measures
// its font through a Graphics of a window that it never disposes, and every text measure leaves
// a StringFormat. The finalizer thread then frees them while the window thread draws, and a long
// run of shown windows ends in a corrupted heap or a broken X connection. Releases asked for on
// any thread but the drawing one are therefore queued, and the drawing thread carries them out
// before it next draws on a window.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Orvix::Platform {

class DrawingReleases {
  public:
    // One of the drawing library's release calls: takes the object, returns its status.
    using Release = int (*)(void*);
    static constexpr int kOk = 0;

    // Frees now on the drawing thread, or before any thread has drawn (nothing can race it
    // then); queues otherwise and reports success, as the call would have.
    int Free(Release release, void* object) noexcept;

    // Called by the thread about to draw on a window: it becomes the drawing thread and carries
    // out, in order, what other threads queued.
    void BeforeDrawing() noexcept;

    // Releases queued and not yet carried out, and queued in all.
    std::size_t Pending() const noexcept;
    std::uint64_t Deferred() const noexcept;

    // The one set that the drawing library's calls are mapped onto.
    static DrawingReleases& Process() noexcept;

  private:
    struct Queued {
        Release release;
        void* object;
    };
    void CarryOut() noexcept;

    std::atomic<std::uint64_t> m_drawer{0};  // the drawing thread's pthread_t, 0 before
    std::atomic<std::size_t> m_pending{0};
    std::atomic<std::uint64_t> m_deferred{0};
    mutable std::mutex m_lock;
    std::vector<Queued> m_queue;  // under m_lock
};

}  // namespace Orvix::Platform
