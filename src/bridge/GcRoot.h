// gcroot<T>: how a bridge holds its component object, a runtime handle typed by the managed
// class of its target.
#pragma once

#include "runtime/GcHandle.h"

namespace Orvix::Bridge {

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
    Orvix::Runtime::GcHandle m_handle;
};

}  // namespace Orvix::Bridge
