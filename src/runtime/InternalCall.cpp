#include "InternalCall.h"

#include <mono/metadata/exception.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>

#include <new>

#include "platform/RuntimeHost.h"

namespace Orvix::Runtime {

void RegisterInternalCall(const char* name, const void* function) {
    // The runtime's table of internal calls exists only once it has started.
    Orvix::Platform::EnterRuntime();
    mono_add_internal_call(name, function);
}

void LeavePending(const char* failure) noexcept {
    MonoException* pending = nullptr;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        pending = mono_get_exception_out_of_memory();
    } catch (...) {
        pending = mono_get_exception_execution_engine(failure);
    }
    mono_runtime_set_pending_exception(pending, 0);
}

}  // namespace Orvix::Runtime
