/*
 * Gives native benchmark code a checked way into a running Mono runtime. Lookups pass through
 * Domain, which attaches the calling thread, then go from module to class to method; New turns a
 * class and its constructor into an object that a Handle can keep alive. Failed lookups end in
 * Fail, which aborts the process, so callers need no null tests.
 */
#include "BaselineRuntime.h"

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LoadedAssembly.h"

namespace OrvixBench {

MonoDomain* Domain() {
    MonoDomain* root = mono_get_root_domain();
    if (root == nullptr) {
        Fail("the runtime is not running; construct a dialog first");
    }
    if (mono_domain_get() == nullptr) {
        // Leaves the thread in the runtime's GC-safe mode, so that the native code it runs
        // between calls never holds up a collection.
        mono_jit_thread_attach(root);
    }
    return root;
}

void Fail(const char* what) {
    std::fprintf(stderr, "orvix_bench: %s\n", what);
    std::abort();
}

MonoClass* ClassIn(const char* module, const char* nameSpace, const char* name) {
    Domain();
    MonoAssembly* found = OrvixProbe::FindLoaded(module);
    if (found == nullptr) {
        Fail("a module the baselines need is not loaded");
    }
    MonoClass* klass = mono_class_from_name(mono_assembly_get_image(found), nameSpace, name);
    if (klass == nullptr) {
        Fail("a class the baselines need is missing");
    }
    return klass;
}

// Tries the class itself first and then each parent, so an override is found before the method it
// replaces.
MonoMethod* MethodOf(MonoClass* klass, const char* name, int paramCount) {
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c)) {
        if (MonoMethod* method = mono_class_get_method_from_name(c, name, paramCount)) {
            return method;
        }
    }
    Fail("a method the baselines need is missing");
}

MonoClass* LoadBaselines() {
    if (mono_domain_assembly_open(Domain(), ORVIX_BENCH_BASELINES) == nullptr) {
        Fail("cannot load " ORVIX_BENCH_BASELINES);
    }
    return ClassIn("OrvixBenchBaselines", "OrvixBench", "Baselines");
}

// An unpinned handle keeps the object alive but lets the collector move it, so call Target again
// instead of storing its pointer.
Handle::Handle(MonoObject* target) : m_handle(mono_gchandle_new(target, /*pinned=*/0)) {}

Handle::~Handle() {
    if (m_handle != 0) {
        mono_gchandle_free(m_handle);
    }
}

Handle& Handle::operator=(Handle&& other) noexcept {
    // Without this test a self-move would free the handle and then store its number again.
    if (this != &other) {
        if (m_handle != 0) {
            mono_gchandle_free(m_handle);
        }
        m_handle = std::exchange(other.m_handle, 0);
    }
    return *this;
}

MonoObject* New(MonoClass* klass, Constructor constructor) {
    MonoObject* object = mono_object_new(Domain(), klass);
    if (object == nullptr) {
        Fail("out of managed memory");
    }
    MonoException* raised = nullptr;
    // mono_object_new only allocates; the constructor runs here and reports an exception through
    // raised.
    constructor(object, &raised);
    Check(raised);
    return object;
}

}  // namespace OrvixBench
