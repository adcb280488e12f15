// How every bridge member starts.
#pragma once

#include "platform/RuntimeHost.h"
#include "runtime/GcUnsafeRegion.h"
#include "runtime/ManagedCall.h"

namespace Orvix::Bridge {

// Attaches the calling thread and looks a member table up. A table that a bridge member needs
// besides its own is looked up so before its MemberCall enters the region.
template <class Members>
const Members& AttachAndLookUp() {
    Orvix::Platform::AttachCurrentThread();
    Orvix::Runtime::Prepare();
    return Members::Get();
}

// Attaches the calling thread (it may never have called the library before), looks the members
// and the runtime layer's own entry points up (once per process; this may wait for another thread
// doing the same, so it happens before the region), then keeps the thread GC-unsafe while the
// member holds managed objects.
template <class Members>
class MemberCall {
  public:
    MemberCall() : m_members(AttachAndLookUp<Members>()) {}
    MemberCall(const MemberCall&) = delete;
    MemberCall& operator=(const MemberCall&) = delete;

    const Members* operator->() const noexcept { return &m_members; }
    Orvix::Runtime::GcUnsafeRegion& Region() noexcept { return m_region; }

  private:
    const Members& m_members;
    Orvix::Runtime::GcUnsafeRegion m_region;
};

}  // namespace Orvix::Bridge
