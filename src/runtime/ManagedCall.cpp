#include "ManagedCall.h"

#include <mono/metadata/appdomain.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "ManagedHalf.h"
#include "OrvixGUI.h"
#include "platform/RuntimeHost.h"

namespace Orvix::Runtime {

const ManagedHalf& ManagedHalf::Get() {
    static const ManagedHalf half = [] {
        const auto& runtime = Orvix::Platform::EnterRuntime();
        MonoClass* values = mono_class_from_name(runtime.image, "Orvix.Runtime", "ManagedValues");
        if (values == nullptr) {
            throw std::runtime_error("OrvixGUI: the library's managed half is incomplete");
        }
        return ManagedHalf{
            FindThunk<CopyText>(values, "CopyText", 2),
            FindThunk<NullReference>(values, "NullReference", 0),
            FindThunk<Describe>(values, "Describe", 1),
        };
    }();
    return half;
}

void Prepare() { ManagedHalf::Get(); }

std::string ClassName(MonoClass* klass) {
    const std::string nameSpace = mono_class_get_namespace(klass);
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

MonoObject* NewObject(MonoClass* klass, Constructor constructor) {
    MonoObject* object = mono_object_new(Orvix::Platform::EnterRuntime().domain, klass);
    if (object == nullptr) {
        throw Orvix::ManagedException(
            "System.OutOfMemoryException",
            "Insufficient memory to continue the execution of the program.");
    }
    Invoke(constructor, object);
    return object;
}

MonoString* NewString(std::u16string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("OrvixGUI: text too long for a managed string");
    }
    return Invoke(ManagedHalf::Get().copyText, reinterpret_cast<intptr_t>(text.data()),
                  static_cast<int32_t>(text.size()));
}

std::u16string_view View(MonoString* text) noexcept {
    if (text == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char16_t*>(mono_string_chars(text)),
            static_cast<std::size_t>(mono_string_length(text))};
}

void ThrowNullReference() { ThrowManaged(Invoke(ManagedHalf::Get().nullReference)); }

}  // namespace Orvix::Runtime
