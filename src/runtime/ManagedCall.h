// Calling into the component runtime: class and member lookup, calls through unmanaged thunks,
// and the making of managed objects and strings. Callers hold what these return inside a
// GcUnsafeRegion.
#pragma once

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "ExceptionTranslation.h"

namespace Orvix::Runtime {

// A class of the library's own managed half. Throws std::runtime_error when the half lacks it.
MonoClass* FindOwnClass(const char* nameSpace, const char* name);

// The class that a managed System.Type stands for.
MonoClass* ClassOf(MonoReflectionType* type) noexcept;

// "Namespace.Name" of a class, as an error message names it.
std::string ClassName(MonoClass* klass);

// The method of that name and parameter count declared by `klass` or one of its bases. Throws
// the host's exception type (System.MissingMethodException) when there is none.
MonoMethod* FindMethod(MonoClass* klass, const char* name, int paramCount);

// The same, or null when there is none: for a member a component may do without.
MonoMethod* FindMethodIfAny(MonoClass* klass, const char* name, int paramCount);

// Where the instance field of that name, declared by `klass` or one of its bases, lies in an
// object, counted from the object's address. Throws the host's exception type
// (System.MissingFieldException) when there is none.
std::uint32_t FieldOffset(MonoClass* klass, const char* name);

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

// A managed string of UTF-8 `text`, made by the runtime's own entry, which does not switch the
// thread's mode: only for a thread that is GC-unsafe already, inside a GcUnsafeRegion or an
// internal call. Null when the runtime cannot make it.
MonoString* NewStringUtf8(std::string_view text);

// The code units of a managed string, valid while the string is held.
std::u16string_view View(MonoString* text) noexcept;

// Raises System.NullReferenceException, as the runtime does for a member call on null.
[[noreturn]] void ThrowNullReference();

// Looks up the managed half's own entry points the first time, so that no later call inside a
// GcUnsafeRegion waits for that. Call before entering one.
void Prepare();

}  // namespace Orvix::Runtime
