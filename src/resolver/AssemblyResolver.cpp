#include "AssemblyResolver.h"

#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>
#include <mono/metadata/row-indexes.h>

#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ResolveName.h"
#include "platform/ModuleLoader.h"
#include "platform/RuntimeHost.h"
#include "runtime/ManagedCall.h"

namespace AssemblyResolver {
namespace {

// Simple names of the modules this library references, in recorded order, read from its own
// metadata. The views point into the image, which lives as long as the runtime.
std::vector<std::string_view> ReferencedModules(MonoImage* image) {
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_ASSEMBLYREF);
    const int rows = mono_table_info_get_rows(table);
    std::vector<std::string_view> names;
    names.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        uint32_t columns[MONO_ASSEMBLYREF_SIZE];
        mono_metadata_decode_row(table, row, columns, MONO_ASSEMBLYREF_SIZE);
        names.emplace_back(mono_metadata_string_heap(image, columns[MONO_ASSEMBLYREF_NAME]));
    }
    return names;
}

// Read once: the image is this library's own, and what it references cannot change.
std::span<const std::string_view> References() {
    static const std::vector<std::string_view> names =
        ReferencedModules(Orvix::Platform::EnterRuntime().image);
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
        return mono_string_new_len(Orvix::Platform::EnterRuntime().domain, path->data(),
                                   static_cast<unsigned int>(path->size()));
    } catch (const std::bad_alloc&) {
        mono_runtime_set_pending_exception(mono_get_exception_out_of_memory(), 0);
    } catch (...) {
        mono_runtime_set_pending_exception(
            mono_get_exception_execution_engine("OrvixGUI: module resolution failed"), 0);
    }
    return nullptr;
}

using SubscribeThunk = void (*)(MonoException**);

SubscribeThunk Subscriber() {
    static const SubscribeThunk thunk = [] {
        const auto& runtime = Orvix::Platform::EnterRuntime();
        mono_add_internal_call("AssemblyResolver.ResolveHandler::CandidatePath",
                               reinterpret_cast<const void*>(&CandidatePathICall));
        MonoClass* handler =
            mono_class_from_name(runtime.image, "AssemblyResolver", "ResolveHandler");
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

}  // namespace AssemblyResolver
