// Native functions that managed code of the library's own calls (internal calls).
#pragma once

namespace Orvix::Runtime {

// Makes `function` the body of the managed method `name` ("Namespace.Class::Method"), declared
// there as an internal call. Before that method's first call; starts the runtime if it is not
// running yet.
void RegisterInternalCall(const char* name, const void* function);

template <class Result, class... Args>
void RegisterInternalCall(const char* name, Result (*function)(Args...)) {
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}

// For the catch block of an internal call, which must not let a C++ exception reach its managed
// caller: leaves the exception being handled pending as a managed one, raised once the call
// returns. std::bad_alloc becomes System.OutOfMemoryException, anything else
// System.ExecutionEngineException with `failure` as its message.
void LeavePending(const char* failure) noexcept;

}  // namespace Orvix::Runtime
