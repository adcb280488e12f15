/*
 * Turns a managed exception into Orvix::ManagedException: the managed half describes it as bytes,
 * whose first NUL parts the type name from the message.
 */
#include "ExceptionTranslation.h"

#include <mono/metadata/object.h>

#include <string>

#include "GcUnsafeRegion.h"
#include "ManagedCall.h"
#include "ManagedHalf.h"
#include "OrvixGUI.h"

namespace Orvix::Runtime {

Description SplitDescription(std::string_view described) {
    const auto nul = described.find('\0');
    if (nul == std::string_view::npos) {
        return {std::string(described), std::string()};
    }
    // "A\0b\0c" gives "A" and "b\0c": later NULs stay in the message.
    return {std::string(described.substr(0, nul)), std::string(described.substr(nul + 1))};
}

void ThrowManaged(MonoObject* exception) {
    const GcUnsafeRegion region;
    MonoException* failed = nullptr;
    // Called without Invoke, which would answer a failure by coming back here.
    MonoArray* bytes = ManagedHalf::Get().describe(exception, &failed);
    if (failed != nullptr || bytes == nullptr) {
        // Out of memory, most likely: the class still names what was raised.
        throw Orvix::ManagedException(ClassName(mono_object_get_class(exception)),
                                      "(the exception could not be described)");
    }
    const std::string_view described(mono_array_addr_with_size(bytes, 1, 0),
                                     mono_array_length(bytes));
    // Both parts are copied while the region still holds the array, so what is thrown does not
    // point into managed memory.
    Description description = SplitDescription(described);
    throw Orvix::ManagedException(std::move(description.typeName), std::move(description.message));
}

}  // namespace Orvix::Runtime
