// Finds a module the runtime has loaded, by simple name; for code that talks to the runtime
// directly (the probe, benchmarks, cost tests).
#pragma once

#include <mono/metadata/assembly.h>

#include <string>

namespace OrvixProbe {

// The loaded assembly of that simple name, or null.
inline MonoAssembly* FindLoaded(const std::string& simpleName) {
    struct Search {
        const std::string* name;
        MonoAssembly* found;
    } search{&simpleName, nullptr};
    mono_assembly_foreach(
        [](void* assembly, void* data) {
            auto* s = static_cast<Search*>(data);
            auto* a = static_cast<MonoAssembly*>(assembly);
            if (s->found == nullptr &&
                *s->name == mono_assembly_name_get_name(mono_assembly_get_name(a))) {
                s->found = a;
            }
        },
        &search);
    return search.found;
}

}  // namespace OrvixProbe
