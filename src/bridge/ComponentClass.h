// The component modules' classes, loaded through the library's managed half.
#pragma once

#include "runtime/ManagedCall.h"

namespace Orvix::Bridge {

// A type of a component module that this library references, loaded through the runtime's
// loader (so a failed lookup raises the resolve event) on every call; where another subscriber
// of that event throws, from the library's own directory.
MonoClass* LoadComponentClass(const char* module, const char* nameSpace, const char* name);

template <class Tag>
MonoClass* LoadComponentClass() {
    return LoadComponentClass(Tag::kModule, Tag::kNamespace, Tag::kClass);
}

}  // namespace Orvix::Bridge
