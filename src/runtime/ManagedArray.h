// Reading a managed array in place. Inline, so that a copy loop costs what reading the runtime's
// array layout directly would: no call per element, nothing allocated.
#pragma once

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstddef>

namespace Orvix::Runtime {

// The number of elements.
inline std::size_t ArrayLength(MonoArray* array) noexcept { return mono_array_length(array); }

// The class of the elements an array of this array's class holds.
inline MonoClass* ElementClass(MonoArray* array) noexcept {
    return mono_class_get_element_class(
        mono_object_get_class(reinterpret_cast<MonoObject*>(array)));
}

// The slots of an array of references, where the array holds them. Nothing moves inside a
// GcUnsafeRegion; at a safepoint the elements may (the slots are rewritten), so a loop past one
// reads the slots afresh. The array itself stays: the frame holds it, and the collector pins
// what a frame holds.
inline MonoObject* const* ObjectSlots(MonoArray* array) noexcept {
    return reinterpret_cast<MonoObject* const*>(
        mono_array_addr_with_size(array, sizeof(MonoObject*), 0));
}

}  // namespace Orvix::Runtime
