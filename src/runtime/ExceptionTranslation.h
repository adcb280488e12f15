// A managed exception turned into the host's exception type where a call returns.
#pragma once

#include <mono/metadata/object-forward.h>

#include <string>
#include <string_view>

namespace Orvix::Runtime {

// Throws Orvix::ManagedException with the exception's full type name (generic arguments
// included) and its message; when it only wraps another (a target invocation or a type
// initializer failing), the inner exception's type and message are appended.
[[noreturn]] void ThrowManaged(MonoObject* exception);

inline void ThrowIfRaised(MonoException* raised) {
    if (raised != nullptr) {
        ThrowManaged(reinterpret_cast<MonoObject*>(raised));
    }
}

// The managed half's description of an exception, UTF-8: the type name, one NUL, the message
// (which may hold NULs of its own). Split into its two parts.
struct Description {
    std::string typeName;
    std::string message;
};
Description SplitDescription(std::string_view described);

}  // namespace Orvix::Runtime
