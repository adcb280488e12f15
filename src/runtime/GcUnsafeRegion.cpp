/*
 * Ties the runtime's GC-unsafe mode to an object's lifetime and counts the open regions per
 * thread, so that Entered can answer from the count alone.
 */
#include "GcUnsafeRegion.h"

// Exported by the runtime, declared by no header that Debian ships.
extern "C" {
void* mono_threads_enter_gc_unsafe_region(void** stackdata);
void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackdata);
}

namespace Orvix::Runtime {
namespace {
thread_local int t_depth = 0;
}

GcUnsafeRegion::GcUnsafeRegion() noexcept
    : m_cookie(mono_threads_enter_gc_unsafe_region(&m_marker)) {
    ++t_depth;
}

GcUnsafeRegion::~GcUnsafeRegion() {
    --t_depth;
    mono_threads_exit_gc_unsafe_region(m_cookie, &m_marker);
}

void GcUnsafeRegion::Safepoint() noexcept {
    mono_threads_exit_gc_unsafe_region(m_cookie, &m_marker);
    // The new cookie replaces the old one, because the destructor must hand back that of the
    // latest entry.
    m_cookie = mono_threads_enter_gc_unsafe_region(&m_marker);
}

bool GcUnsafeRegion::Entered() noexcept { return t_depth > 0; }

}  // namespace Orvix::Runtime
