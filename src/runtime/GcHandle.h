// How native code holds a managed object across calls: the one handle type of the library.
#pragma once

#include <mono/metadata/object-forward.h>

#include <cstdint>
#include <utility>

namespace Orvix::Runtime {

// Owner of one strong runtime handle: the runtime keeps the target alive, wherever a collection
// moves it, for as long as the handle exists. One pointer wide.
class GcHandle {
  public:
    // No handle yet: the first Reset makes the only one a dialog needs.
    GcHandle() noexcept = default;
    ~GcHandle();
    GcHandle(GcHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, 0)) {}
    GcHandle& operator=(GcHandle&& other) noexcept;
    GcHandle(const GcHandle&) = delete;
    GcHandle& operator=(const GcHandle&) = delete;

    // The runtime's handles cannot be retargeted through its public interface, so a new target
    // gets a new handle; the old one is freed only once the new one exists.
    void Reset(MonoObject* target);
    // The calling thread must be attached and inside a GcUnsafeRegion for as long as it holds
    // the target (checked in debug builds).
    MonoObject* Target() const noexcept;

  private:
    void Free() noexcept;
    std::uintptr_t m_handle = 0;
};

}  // namespace Orvix::Runtime
