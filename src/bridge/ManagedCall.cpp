/*
 * Finds and calls managed members through Mono and turns failures into native exceptions.
 * LoadComponentClass, NewString and ThrowNullReference go through ManagedHalf, a table of thunks
 * filled on first use and shared by all threads. A thunk called with Invoke hands back what it
 * raised, and ThrowManaged builds the native exception from that object with FullTypeName and
 * MessageOf. NewObject relies on its caller for the class and for a constructor thunk looked up on
 * that same class.
 */
#include "ManagedCall.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/reflection.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "OrvixGUI.h"
#include "platform/ModuleLoader.h"
#include "platform/RuntimeHost.h"
#include "runtime/GcUnsafeRegion.h"

namespace Orvix_ILBridge {
namespace {

// Managed strings are UTF-16; a lone surrogate becomes U+FFFD.
std::string Utf8(MonoString* text) {
    std::string out;
    // A null string reads as empty text, so an exception whose Message is null still gets
    // reported.
    if (text == nullptr) {
        return out;
    }
    const std::u16string_view units(reinterpret_cast<const char16_t*>(mono_string_chars(text)),
                                    static_cast<std::size_t>(mono_string_length(text)));
    // A lower bound only: each unit yields at least one byte, and text beyond ASCII makes the
    // string grow.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate counts as a pair only if a low one follows within the text. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra ++i steps over the second half
        // so that it isn't read again as a lone surrogate.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// "Namespace.Outer+Inner", as the runtime spells a type's full name.
std::string FullTypeName(MonoClass* klass) {
    std::string name = mono_class_get_name(klass);
    // Walks outwards, putting each enclosing name in front: "Inner" becomes "Outer+Inner". klass
    // ends as the outermost type.
    for (MonoClass* outer = mono_class_get_nesting_type(klass); outer != nullptr;
         outer = mono_class_get_nesting_type(klass)) {
        name.insert(0, 1, '+').insert(0, mono_class_get_name(outer));
        klass = outer;
    }
    // Has to follow the loop: metadata records the namespace on the outermost type, and a nested
    // type's own is empty.
    const std::string_view nameSpace = mono_class_get_namespace(klass);
    return nameSpace.empty() ? name : std::string(nameSpace) + "." + name;
}

// Reads Exception.Message. Exception.ToString is avoided: it has been seen to abort the process
// when called from native code.
std::string MessageOf(MonoObject* exception) {
    // The property is looked up on System.Exception itself, since a lookup by name on the
    // exception's own class could find another Message. The virtual lookup below then picks the
    // override that belongs to the actual object.
    MonoProperty* property =
        mono_class_get_property_from_name(mono_get_exception_class(), "Message");
    MonoMethod* getter = property == nullptr ? nullptr : mono_property_get_get_method(property);
    if (getter == nullptr) {
        return {};
    }
    // Receives what an overriding getter raises. The message is then left empty, so the original
    // exception is still reported by its type name.
    MonoObject* failed = nullptr;
    MonoObject* message = mono_runtime_invoke(mono_object_get_virtual_method(exception, getter),
                                              exception, nullptr, &failed);
    return failed != nullptr ? std::string() : Utf8(reinterpret_cast<MonoString*>(message));
}

using LoadThunk = MonoReflectionType* (*)(MonoString*, MonoString*, MonoString*, MonoException**);
using CopyTextThunk = MonoString* (*)(intptr_t, int32_t, MonoException**);
using NullReferenceThunk = MonoObject* (*)(MonoException**);

// Entry points into the library's own managed half, looked up once.
struct ManagedHalf {
    LoadThunk load;
    CopyTextThunk copyText;
    NullReferenceThunk nullReference;

    static const ManagedHalf& Get() {
        // If the initializer throws, the static stays uninitialized and the next call tries again.
        static const ManagedHalf half = [] {
            const auto& runtime = Orvix::Platform::EnterRuntime();
            MonoClass* loader =
                mono_class_from_name(runtime.image, "Orvix_ILBridge", "ComponentLoader");
            MonoClass* values =
                mono_class_from_name(runtime.image, "Orvix_ILBridge", "ManagedValues");
            if (loader == nullptr || values == nullptr) {
                throw std::runtime_error("OrvixGUI: the library's managed half is incomplete");
            }
            // The counts cover the managed parameters only; the trailing MonoException** in each
            // thunk type belongs to the thunk. Count and thunk type must change together, because
            // the cast in FindThunk checks nothing.
            return ManagedHalf{
                FindThunk<LoadThunk>(loader, "Load", 3),
                FindThunk<CopyTextThunk>(values, "CopyText", 2),
                FindThunk<NullReferenceThunk>(values, "NullReference", 0),
            };
        }();
        return half;
    }
};

}  // namespace

// Type name and message are copied into native strings before the throw, so the native exception
// doesn't depend on the managed object staying alive.
void ThrowManaged(MonoObject* exception) {
    throw Orvix::ManagedException(FullTypeName(mono_object_get_class(exception)),
                                  MessageOf(exception));
}

MonoMethod* FindMethod(MonoClass* klass, const char* name, int paramCount) {
    // The runtime's lookup sees only the class itself, not what it inherits.
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c)) {
        // The search starts at the most derived class, so its declaration wins over one with the
        // same name and count in a base. If none matches, the error names the class first asked
        // for, not the last base tried.
        if (MonoMethod* method = mono_class_get_method_from_name(c, name, paramCount)) {
            return method;
        }
    }
    throw Orvix::ManagedException("System.MissingMethodException",
                                  "Method '" + FullTypeName(klass) + "." + name + "' with " +
                                      std::to_string(paramCount) + " parameter(s) not found.");
}

MonoClass* LoadComponentClass(const char* module, const char* nameSpace, const char* name) {
    const auto& runtime = Orvix::Platform::EnterRuntime();
    // Fetched before the region below begins: the first lookup may wait for another thread, and a
    // GC-unsafe thread that waits would hold up a collection.
    const auto& half = ManagedHalf::Get();
    const std::string fullName = std::string(nameSpace) + "." + name;
    const auto& own = Orvix::Platform::OwnFilePath();
    const std::string directory = own ? Orvix::Platform::DirectoryOf(*own) : std::string();
    // Covers the new strings and the returned reflection object, which are held here as raw
    // pointers without GC handles.
    const Orvix::Runtime::GcUnsafeRegion region;
    MonoReflectionType* type =
        Invoke(half.load, mono_string_new(runtime.domain, module),
               mono_string_new(runtime.domain, fullName.c_str()),
               directory.empty() ? nullptr : mono_string_new(runtime.domain, directory.c_str()));
    return mono_class_from_mono_type(mono_reflection_type_get_type(type));
}

MonoObject* NewObject(MonoClass* klass, Constructor constructor) {
    MonoObject* object = mono_object_new(Orvix::Platform::EnterRuntime().domain, klass);
    // Allocation alone runs no constructor, and Mono reports exhausted memory by returning null.
    if (object == nullptr) {
        throw Orvix::ManagedException(
            "System.OutOfMemoryException",
            "Insufficient memory to continue the execution of the program.");
    }
    // If the constructor raises, Invoke throws and the half-built object is never returned.
    Invoke(constructor, object);
    return object;
}

MonoString* NewString(std::u16string_view text) {
    // The length travels as a signed 32-bit count of UTF-16 units, so more than 2147483647 would
    // turn negative in the cast below.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("OrvixGUI: text too long for a managed string");
    }
    return Invoke(ManagedHalf::Get().copyText, reinterpret_cast<intptr_t>(text.data()),
                  static_cast<int32_t>(text.size()));
}

// The managed half returns the exception object as an ordinary result instead of raising it, so
// Invoke passes it on and ThrowManaged does the throwing.
void ThrowNullReference() { ThrowManaged(Invoke(ManagedHalf::Get().nullReference)); }

}  // namespace Orvix_ILBridge
