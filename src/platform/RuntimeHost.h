// The component runtime inside the host's process: started on first use unless the host runs
// one already, never shut down.
#pragma once

#include <mono/metadata/appdomain.h>
#include <mono/metadata/image.h>

namespace Orvix::Platform {

struct Runtime {
    MonoDomain* domain;  // the root application domain
    MonoImage* image;    // this library's own managed half
};

// Makes sure the runtime runs and holds this library's managed half, and that the calling thread
// is attached to it. Call before touching anything managed. Throws std::runtime_error when the
// runtime cannot be started or the managed half cannot be loaded.
const Runtime& EnterRuntime();

// Attaches the calling thread if the runtime knows nothing of it yet. For paths that must not
// throw, such as releasing a handle, once EnterRuntime has succeeded.
void AttachCurrentThread() noexcept;

}  // namespace Orvix::Platform
