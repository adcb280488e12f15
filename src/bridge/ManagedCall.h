// Calling into the component runtime: member lookup, calls through unmanaged thunks, and the
// translation of a managed exception into the host's exception type where the call returns.
#pragma once

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <string_view>
#include <type_traits>

namespace Orvix_ILBridge {

// Throws Orvix::ManagedException with the exception's full type name and message.
[[noreturn]] void ThrowManaged(MonoObject* exception);

inline void ThrowIfRaised(MonoException* raised) {
    if (raised != nullptr) {
        ThrowManaged(reinterpret_cast<MonoObject*>(raised));
    }
}

// The method of that name and parameter count declared by `klass` or one of its bases. Throws
// the host's exception type (System.MissingMethodException) when there is none.
MonoMethod* FindMethod(MonoClass* klass, const char* name, int paramCount);

// Native entry to a managed method. Fn is its native signature: `this` first for an instance
// method, then the arguments, then MonoException** that receives what the method raised.
template <class Fn>
Fn FindThunk(MonoClass* klass, const char* name, int paramCount) {
    return reinterpret_cast<Fn>(
        mono_method_get_unmanaged_thunk(FindMethod(klass, name, paramCount)));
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

// A type of a component module that this library references, loaded through the runtime's
// loader (so a failed lookup raises the resolve event) on every call.
MonoClass* LoadComponentClass(const char* module, const char* nameSpace, const char* name);

template <class Tag>
MonoClass* LoadComponentClass() {
    return LoadComponentClass(Tag::kModule, Tag::kNamespace, Tag::kClass);
}

// A new object of `klass`, built by its parameterless constructor.
MonoObject* NewObject(MonoClass* klass, Constructor constructor);

// A managed string holding a copy of `text`.
MonoString* NewString(std::u16string_view text);

// Raises System.NullReferenceException, as the runtime does for a member call on null.
[[noreturn]] void ThrowNullReference();

}  // namespace Orvix_ILBridge
