#include "ManagedCall.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/reflection.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "ManagedHalf.h"
#include "OrvixGUI.h"
#include "platform/RuntimeHost.h"

namespace Orvix::Runtime {
namespace {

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

}  // namespace

const ManagedHalf& ManagedHalf::Get() {
    static const ManagedHalf half = [] {
        MonoClass* values = FindOwnClass("Orvix.Runtime", "ManagedValues");
        return ManagedHalf{
            FindThunk<CopyText>(values, "CopyText", 2),
            FindThunk<NullReference>(values, "NullReference", 0),
            FindThunk<Describe>(values, "Describe", 1),
        };
    }();
    return half;
}

void Prepare() { ManagedHalf::Get(); }

MonoClass* FindOwnClass(const char* nameSpace, const char* name) {
    MonoClass* klass = mono_class_from_name(Orvix::Platform::EnterRuntime().image, nameSpace, name);
    if (klass == nullptr) {
        throw std::runtime_error("OrvixGUI: the library's managed half is incomplete");
    }
    return klass;
}

MonoClass* ClassOf(MonoReflectionType* type) noexcept {
    return mono_class_from_mono_type(mono_reflection_type_get_type(type));
}

std::string ClassName(MonoClass* klass) {
    const std::string nameSpace = mono_class_get_namespace(klass);
    // A class without a namespace gets no leading dot: "Foo" stays "Foo", while "A.B" and "Foo"
    // give "A.B.Foo".
    return (nameSpace.empty() ? "" : nameSpace + ".") + mono_class_get_name(klass);
}

MonoMethod* FindMethodIfAny(MonoClass* klass, const char* name, int paramCount) {
    return FindInClassOrBases(
        klass, [&](MonoClass* c) { return mono_class_get_method_from_name(c, name, paramCount); });
}

MonoMethod* FindMethod(MonoClass* klass, const char* name, int paramCount) {
    if (MonoMethod* method = FindMethodIfAny(klass, name, paramCount)) {
        return method;
    }
    throw Orvix::ManagedException("System.MissingMethodException",
                                  "Method '" + ClassName(klass) + "." + name + "' with " +
                                      std::to_string(paramCount) + " parameter(s) not found.");
}

std::uint32_t FieldOffset(MonoClass* klass, const char* name) {
    MonoClassField* field = FindInClassOrBases(
        klass, [&](MonoClass* c) { return mono_class_get_field_from_name(c, name); });
    if (field == nullptr) {
        throw Orvix::ManagedException("System.MissingFieldException",
                                      std::string("Field '") + name + "' not found.");
    }
    return mono_field_get_offset(field);
}

MonoObject* NewObject(MonoClass* klass, Constructor constructor) {
    MonoObject* object = mono_object_new(Orvix::Platform::EnterRuntime().domain, klass);
    if (object == nullptr) {
        throw Orvix::ManagedException(
            "System.OutOfMemoryException",
            "Insufficient memory to continue the execution of the program.");
    }
    // mono_object_new only allocates; the constructor runs here, and what it raises leaves as the
    // host's exception.
    Invoke(constructor, object);
    return object;
}

MonoString* NewString(std::u16string_view text) {
    // The length crosses as int32_t, so more than 2147483647 units would not survive the cast
    // below.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("OrvixGUI: text too long for a managed string");
    }
    return Invoke(ManagedHalf::Get().copyText, reinterpret_cast<intptr_t>(text.data()),
                  static_cast<int32_t>(text.size()));
}

MonoString* NewStringUtf8(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("OrvixGUI: text too long for a managed string");
    }
    return mono_string_new_len(Orvix::Platform::EnterRuntime().domain, text.data(),
                               static_cast<unsigned int>(text.size()));
}

std::u16string_view View(MonoString* text) noexcept {
    if (text == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char16_t*>(mono_string_chars(text)),
            static_cast<std::size_t>(mono_string_length(text))};
}

// The thunk returns the exception object instead of raising it, so Invoke passes it on and
// ThrowManaged translates it.
void ThrowNullReference() { ThrowManaged(Invoke(ManagedHalf::Get().nullReference)); }

}  // namespace Orvix::Runtime
