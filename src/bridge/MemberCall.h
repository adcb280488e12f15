// How every bridge member starts.
#pragma once

#include "platform/RuntimeHost.h"
#include "runtime/GcUnsafeRegion.h"
#include "runtime/ManagedCall.h"

namespace Orvix_ILBridge {

// Attaches the calling thread (it may never have called the library before), looks the members
// and the runtime layer's own entry points up (once per process; this may wait for another thread
// doing the same, so it happens before the region), then keeps the thread GC-unsafe while the
// member holds managed objects.
template <class Members>
class MemberCall {
  public:
    MemberCall() : m_members(AttachAndLookUp()) {}
    MemberCall(const MemberCall&) = delete;
    MemberCall& operator=(const MemberCall&) = delete;

    const Members* operator->() const noexcept { return &m_members; }
    Orvix::Runtime::GcUnsafeRegion& Region() noexcept { return m_region; }

  private:
    static const Members& AttachAndLookUp() {
        Orvix::Platform::AttachCurrentThread();
        Orvix::Runtime::Prepare();
        return Members::Get();
    }

    const Members& m_members;
    Orvix::Runtime::GcUnsafeRegion m_region;
};

}  // namespace Orvix_ILBridge
