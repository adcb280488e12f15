// What the baselines use to reach the runtime: classes of loaded modules, unmanaged thunks, and
// objects held through strong GC handles, as the library holds its components.
#pragma once

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdint>
#include <utility>

namespace OrvixBench {

// The root domain; attaches the calling thread first if it is not attached yet.
MonoDomain* Domain();

[[noreturn]] void Fail(const char* what);

// Baselines check for a raised exception just as the library does after every thunk call.
inline void Check(MonoException* raised) {
    if (raised != nullptr) {
        Fail("a baseline call raised a managed exception");
    }
}

// A class of a loaded module, looked up by the module's simple name.
MonoClass* ClassIn(const char* module, const char* nameSpace, const char* name);

MonoMethod* MethodOf(MonoClass* klass, const char* name, int paramCount);

template <class Fn>
Fn Thunk(MonoClass* klass, const char* name, int paramCount) {
    return reinterpret_cast<Fn>(mono_method_get_unmanaged_thunk(MethodOf(klass, name, paramCount)));
}

// Loads the baselines' managed helper; needs the component modules loaded (construct a dialog
// first). Returns its class of helpers.
MonoClass* LoadBaselines();

// A strong GC handle, as the library's gcroot holds.
class Handle {
  public:
    Handle() = default;
    explicit Handle(MonoObject* target);
    ~Handle();
    Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, 0)) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    MonoObject* Target() const noexcept { return mono_gchandle_get_target(m_handle); }

  private:
    std::uint32_t m_handle = 0;
};

using Constructor = void (*)(MonoObject*, MonoException**);

// A new object built by its parameterless constructor, the way the library builds one.
MonoObject* New(MonoClass* klass, Constructor constructor);

}  // namespace OrvixBench
