/*
 * Asks a managed loader method for a component type by module and full name, and turns the
 * reflection type it returns into a MonoClass. The loader's thunk is found on first use and kept;
 * a throw during that lookup leaves the static uninitialised, so the next call tries again.
 */
#include "ComponentClass.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/reflection.h>

#include <stdexcept>
#include <string>

#include "platform/ModuleLoader.h"
#include "platform/RuntimeHost.h"
#include "runtime/GcUnsafeRegion.h"
#include "runtime/ManagedCall.h"

namespace Orvix_ILBridge {
namespace {

using LoadThunk = MonoReflectionType* (*)(MonoString*, MonoString*, MonoString*, MonoException**);

LoadThunk Loader() {
    static const LoadThunk load = [] {
        MonoClass* loader = mono_class_from_name(Orvix::Platform::EnterRuntime().image,
                                                 "Orvix_ILBridge", "ComponentLoader");
        if (loader == nullptr) {
            throw std::runtime_error("OrvixGUI: the library's managed half is incomplete");
        }
        return Orvix::Runtime::FindThunk<LoadThunk>(loader, "Load", 3);
    }();
    return load;
}

}  // namespace

MonoClass* LoadComponentClass(const char* module, const char* nameSpace, const char* name) {
    const auto& runtime = Orvix::Platform::EnterRuntime();
    const LoadThunk load = Loader();
    Orvix::Runtime::Prepare();
    const std::string fullName = std::string(nameSpace) + "." + name;
    const auto& directory = Orvix::Platform::OwnDirectory();
    const Orvix::Runtime::GcUnsafeRegion region;
    // The strings and the returned type are raw managed references without a handle, so they stay
    // inside the region; the MonoClass pointer is runtime metadata and may outlive it.
    MonoReflectionType* type = Orvix::Runtime::Invoke(
        load, mono_string_new(runtime.domain, module),
        mono_string_new(runtime.domain, fullName.c_str()),
        directory ? mono_string_new(runtime.domain, directory->c_str()) : nullptr);
    return mono_class_from_mono_type(mono_reflection_type_get_type(type));
}

}  // namespace Orvix_ILBridge
