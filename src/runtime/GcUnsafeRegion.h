// The runtime's GC-unsafe mode for native frames that hold managed objects.
#pragma once

namespace Orvix::Runtime {

// While native code holds a managed object's address, its thread must be GC-unsafe: a collection
// then waits for it, and scans its stack and registers, instead of moving or freeing what it
// holds behind its back (which a cooperative collector does to a GC-safe thread). Anything that
// can wait on another thread (a lock, a one-time initialisation) belongs outside the region, or
// a collection started elsewhere could wait for a thread that waits for it.
//
// Regions nest; only the outermost one changes the thread's mode. The thread must be attached.
class GcUnsafeRegion {
  public:
    GcUnsafeRegion() noexcept;
    ~GcUnsafeRegion();
    GcUnsafeRegion(const GcUnsafeRegion&) = delete;
    GcUnsafeRegion& operator=(const GcUnsafeRegion&) = delete;

    // Lets a collection that waits for this thread run now, for long loops. What the thread
    // holds stays where it is: leaving the region records its stack and registers, which the
    // collector scans conservatively and so pins.
    void Safepoint() noexcept;

    // Whether the calling thread is inside a region of this library's.
    static bool Entered() noexcept;

  private:
    void* m_cookie;
    void* m_marker = nullptr;  // the stack address the runtime records the frame at
};

}  // namespace Orvix::Runtime
