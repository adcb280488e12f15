#include "GcHandle.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <cassert>

#include "GcUnsafeRegion.h"
#include "platform/RuntimeHost.h"

namespace Orvix::Runtime {

GcHandle::~GcHandle() { Free(); }

GcHandle& GcHandle::operator=(GcHandle&& other) noexcept {
    if (this != &other) {
        Free();
        m_handle = std::exchange(other.m_handle, 0);
    }
    return *this;
}

void GcHandle::Reset(MonoObject* target) {
    Orvix::Platform::AttachCurrentThread();
    const std::uintptr_t replacement = mono_gchandle_new(target, /*pinned=*/0);
    Free();
    m_handle = replacement;
}

MonoObject* GcHandle::Target() const noexcept {
    assert(mono_domain_get() != nullptr && "the calling thread is not attached");
    assert(GcUnsafeRegion::Entered() && "a target is held outside a region");
    return m_handle == 0 ? nullptr : mono_gchandle_get_target(static_cast<uint32_t>(m_handle));
}

void GcHandle::Free() noexcept {
    if (m_handle != 0) {
        Orvix::Platform::AttachCurrentThread();
        mono_gchandle_free(static_cast<uint32_t>(m_handle));
        m_handle = 0;
    }
}

}  // namespace Orvix::Runtime
