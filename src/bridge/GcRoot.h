// gcroot<T>: how a native object holds a managed one. The handle is strong, so the runtime keeps
// the target alive for as long as the gcroot exists; the gcroot is one pointer wide and owns its
// runtime handle.
#pragma once

#include <mono/metadata/object-forward.h>

#include <cstdint>
#include <utility>

namespace Orvix_ILBridge {

// Untyped owner of one strong runtime handle.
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

// T names the managed class of the target (a tag type of the component contract).
template <class T>
class gcroot {
  public:
    gcroot() = default;

    gcroot& operator=(MonoObject* target) {
        m_handle.Reset(target);
        return *this;
    }
    MonoObject* operator*() const noexcept { return m_handle.Target(); }

  private:
    GcHandle m_handle;
};

}  // namespace Orvix_ILBridge
