#include "AssemblyResolver.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ResolveName.h"
#include "platform/ModuleLoader.h"
#include "platform/RuntimeHost.h"
#include "runtime/InternalCall.h"
#include "runtime/ManagedCall.h"
#include "runtime/Metadata.h"

namespace Orvix::Resolver {
namespace {

// Read once: the image is this library's own, and what it references cannot change.
std::span<const std::string_view> References() {
    static const std::vector<std::string_view> names = Orvix::Runtime::OwnModuleReferences();
    return names;
}

std::optional<std::string> OwnDirectory() { return Orvix::Platform::OwnDirectory(); }

// Native side of the managed handler, asked only for names that the managed side found among the
// references. Must not let a C++ exception reach the managed caller: a failure is left pending as
// a managed exception instead. It runs in managed code's GC-unsafe mode, where waiting for a
// one-time initialisation could hold up a collection, so subscribing has done those already.
MonoString* CandidatePathICall(MonoString* requestedName) {
    try {
        if (requestedName == nullptr) {
            return nullptr;
        }
        const std::u16string_view requested = Orvix::Runtime::View(requestedName);
        if (!IsSevenBit(requested)) {
            return nullptr;
        }
        const auto references = References();
        const auto reference = MatchingReference(SimpleName(requested), references);
        if (!reference) {
            return nullptr;
        }
        const auto path = CandidatePath(*reference, references, OwnDirectory);
        if (!path) {
            return nullptr;
        }
        return Orvix::Runtime::NewStringUtf8(*path);
    } catch (...) {
        Orvix::Runtime::LeavePending("OrvixGUI: module resolution failed");
    }
    return nullptr;
}

using SubscribeThunk = void (*)(MonoException**);

SubscribeThunk Subscriber() {
    static const SubscribeThunk thunk = [] {
        Orvix::Runtime::RegisterInternalCall("AssemblyResolver.ResolveHandler::CandidatePath",
                                             &CandidatePathICall);
        MonoClass* handler = Orvix::Runtime::FindOwnClass("AssemblyResolver", "ResolveHandler");
        return Orvix::Runtime::FindThunk<SubscribeThunk>(handler, "Subscribe", 0);
    }();
    return thunk;
}

}  // namespace

AssemblyResolver::AssemblyResolver() {
    const SubscribeThunk subscribe = Subscriber();
    Orvix::Platform::EnterRuntime();
    References();
    Orvix::Platform::OwnDirectory();
    Orvix::Runtime::Prepare();
    Orvix::Runtime::Invoke(subscribe);
}

}  // namespace Orvix::Resolver
