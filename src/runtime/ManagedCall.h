// Calling into the component runtime: member lookup, calls through unmanaged thunks, and the
// making of managed objects and strings. Callers hold what these return inside a GcUnsafeRegion.
#pragma once

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "ExceptionTranslation.h"

namespace Orvix::Runtime {

// The first non-null answer of `find` for `klass` or, walking up, one of its bases: the
// runtime's own lookups see only the class itself, not what it inherits.
template <class Find>
auto FindInClassOrBases(MonoClass* klass, Find find) -> decltype(find(klass)) {
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c)) {
        if (auto found = find(c)) {
            return found;
        }
    }
    return nullptr;
}

// "Namespace.Name" of a class, as an error message names it.
std::string ClassName(MonoClass* klass);

// The method of that name and parameter count declared by `klass` or one of its bases. Throws
// the host's exception type (System.MissingMethodException) when there is none.
MonoMethod* FindMethod(MonoClass* klass, const char* name, int paramCount);

// The same, or null when there is none: for a member a component may do without.
MonoMethod* FindMethodIfAny(MonoClass* klass, const char* name, int paramCount);

// Native entry to a managed method. Fn is its native signature: `this` first for an instance
// method, then the arguments, then MonoException** that receives what the method raised.
template <class Fn>
Fn FindThunk(MonoClass* klass, const char* name, int paramCount) {
    return reinterpret_cast<Fn>(
        mono_method_get_unmanaged_thunk(FindMethod(klass, name, paramCount)));
}

// The entry to a member a component may lack; null when it has none.
template <class Fn>
Fn FindThunkIfAny(MonoClass* klass, const char* name, int paramCount) {
    MonoMethod* method = FindMethodIfAny(klass, name, paramCount);
    return method == nullptr ? nullptr
                             : reinterpret_cast<Fn>(mono_method_get_unmanaged_thunk(method));
}

// Calls a thunk. The thunk catches whatever the managed side raised, so no managed exception
// crosses native frames; it is rethrown here as the host's exception type.
template <class Fn, class... Args>
auto Invoke(Fn thunk, Args... args) {
    MonoException* raised = nullptr;
    if constexpr (std::is_void_v<decltype(thunk(args..., &raised))>) {
        thunk(args..., &raised);
        ThrowIfRaised(raised);
    } else {
        auto result = thunk(args..., &raised);
        ThrowIfRaised(raised);
        return result;
    }
}

using Constructor = void (*)(MonoObject*, MonoException**);

// A new object of `klass`, built by its parameterless constructor.
MonoObject* NewObject(MonoClass* klass, Constructor constructor);

// A managed string holding a copy of `text`.
MonoString* NewString(std::u16string_view text);

// The code units of a managed string, valid while the string is held.
std::u16string_view View(MonoString* text) noexcept;

// Raises System.NullReferenceException, as the runtime does for a member call on null.
[[noreturn]] void ThrowNullReference();

// Looks up the managed half's own entry points the first time, so that no later call inside a
// GcUnsafeRegion waits for that. Call before entering one.
void Prepare();

}  // namespace Orvix::Runtime
