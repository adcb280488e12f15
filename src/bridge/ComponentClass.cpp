/*
 * Resolves a component class by passing the module, the dotted type name and this library's own
 * directory to a managed Load method, then converting the reflection type it returns to a
 * MonoClass.
 */
#include "ComponentClass.h"

#include <string>

#include "platform/ModuleLoader.h"
#include "platform/RuntimeHost.h"
#include "runtime/GcUnsafeRegion.h"
#include "runtime/ManagedCall.h"

namespace Orvix::Bridge {
namespace {

using LoadThunk = MonoReflectionType* (*)(MonoString*, MonoString*, MonoString*, MonoException**);

LoadThunk Loader() {
    // Looked up once; a lookup that throws leaves the static unset, so the next call tries again.
    static const auto load = Orvix::Runtime::FindThunk<LoadThunk>(
        Orvix::Runtime::FindOwnClass("Orvix_ILBridge", "ComponentLoader"), "Load", 3);
    return load;
}

}  // namespace

MonoClass* LoadComponentClass(const char* module, const char* nameSpace, const char* name) {
    Orvix::Platform::EnterRuntime();
    const LoadThunk load = Loader();
    Orvix::Runtime::Prepare();
    const std::string fullName = std::string(nameSpace) + "." + name;
    const auto& directory = Orvix::Platform::OwnDirectory();
    // Entered after the lookups, which may wait for another thread, and before the first raw
    // managed pointer is held.
    const Orvix::Runtime::GcUnsafeRegion region;
    using Orvix::Runtime::NewStringUtf8;
    MonoReflectionType* type =
        Orvix::Runtime::Invoke(load, NewStringUtf8(module), NewStringUtf8(fullName),
                               directory ? NewStringUtf8(*directory) : nullptr);
    return Orvix::Runtime::ClassOf(type);
}

}  // namespace Orvix::Bridge
