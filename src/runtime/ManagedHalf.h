// The entry points of the library's own managed half that the runtime layer calls.
#pragma once

#include <mono/metadata/object.h>

#include <cstdint>

namespace Orvix::Runtime {

struct ManagedHalf {
    using CopyText = MonoString* (*)(intptr_t, int32_t, MonoException**);
    using NullReference = MonoObject* (*)(MonoException**);
    using Describe = MonoArray* (*)(MonoObject*, MonoException**);

    CopyText copyText;
    NullReference nullReference;
    Describe describe;

    // Looked up once; starts the runtime if it is not running yet.
    static const ManagedHalf& Get();
};

}  // namespace Orvix::Runtime
