#include "DrawingRelease.h"

#include <pthread.h>

#include <new>
#include <utility>

namespace Orvix::Platform {
namespace {

std::uint64_t Self() noexcept { return static_cast<std::uint64_t>(pthread_self()); }

}  // namespace

int DrawingReleases::Free(Release release, void* object) noexcept {
    const std::uint64_t drawer = m_drawer.load(std::memory_order_acquire);
    if (drawer == 0 || drawer == Self()) {
        CarryOut();
        return release(object);
    }
    try {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back({release, object});
        m_pending.store(m_queue.size(), std::memory_order_release);
    } catch (const std::bad_alloc&) {
        // Kept rather than freed beside the drawing thread: a leak is the lesser harm.
        return kOk;
    }
    m_deferred.fetch_add(1, std::memory_order_relaxed);
    return kOk;
}

void DrawingReleases::BeforeDrawing() noexcept {
    m_drawer.store(Self(), std::memory_order_release);
    CarryOut();
}

void DrawingReleases::CarryOut() noexcept {
    if (m_pending.load(std::memory_order_acquire) == 0) {
        return;
    }
    std::vector<Queued> taken;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        taken.swap(m_queue);
        m_pending.store(0, std::memory_order_relaxed);
    }
    for (const Queued& queued : taken) {
        queued.release(queued.object);
    }
}

std::size_t DrawingReleases::Pending() const noexcept {
    return m_pending.load(std::memory_order_acquire);
}

std::uint64_t DrawingReleases::Deferred() const noexcept {
    return m_deferred.load(std::memory_order_relaxed);
}

DrawingReleases& DrawingReleases::Process() noexcept {
    // Never destroyed: the finalizer thread may still release while the process exits.
    alignas(DrawingReleases) static unsigned char storage[sizeof(DrawingReleases)];
    static auto* const releases = ::new (static_cast<void*>(storage)) DrawingReleases;
    return *releases;
}

}  // namespace Orvix::Platform
