#include "RuntimeHost.h"

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-config.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "EmbeddedAssembly.h"
#include "ModuleLoader.h"

namespace Orvix::Platform {
namespace {

constexpr const char* kRuntimeVersion = "v4.0.30319";

// Directory that the runtime's own search treats as this library's home. The embedded image has
// no file, so the name given to it decides where the runtime probes for its references: naming
// it after the application base keeps that probe where the runtime looks anyway, instead of the
// current directory that a bare name would mean.
std::string ProbeDirectory() {
    if (auto exe = ExecutablePath()) {
        return DirectoryOf(*exe);
    }
    if (const auto& own = OwnDirectory()) {
        return *own;
    }
    throw std::runtime_error("OrvixGUI: cannot determine the executable's directory");
}

// mono_thread_attach would leave the thread in the runtime's GC-unsafe mode, where a collection
// waits for it to reach a safe point: a host thread blocked in its own code would hold up every
// collection until it next called in. This attach leaves it GC-safe, as the runtime leaves the
// thread that started it, and each call into managed code switches over and back.
void Attach(MonoDomain* domain) { mono_jit_thread_attach(domain); }

constexpr const char* kSuspendVariable = "MONO_THREADS_SUSPEND";
// Full cooperative suspend: a collection never signals a host thread, so the host's waits are
// not cut short and a thread that blocks signals holds nothing up. The runtime reads its mode
// only from the environment, once, while it starts.
constexpr const char* kSuspendSetting = "MONO_THREADS_SUSPEND=coop";

// The copy below, kept where it can be found (volatile, so the store stays): a reader on another
// thread may still be walking it.
char** volatile g_startEnvironment = nullptr;

// Shows the runtime's start an environment with the library's suspend mode in it, unless the host
// chose one. The host's own array is never written: readers on other threads see either it or a
// complete copy with one entry more, since a reader loads the array's address once and the
// address changes in one store. The copy is never freed.
class StartEnvironment {
  public:
    StartEnvironment() {
        if (std::getenv(kSuspendVariable) != nullptr) {
            return;
        }
        std::size_t count = 0;
        while (environ[count] != nullptr) {
            ++count;
        }
        m_copy = new char*[count + 2];
        g_startEnvironment = m_copy;
        std::memcpy(m_copy, environ, count * sizeof(char*));
        m_copy[count] = const_cast<char*>(kSuspendSetting);
        m_copy[count + 1] = nullptr;
        m_host = __atomic_exchange_n(&environ, m_copy, __ATOMIC_SEQ_CST);
    }
    ~StartEnvironment() {
        if (m_copy == nullptr) {
            return;
        }
        char** expected = m_copy;
        if (!__atomic_compare_exchange_n(&environ, &expected, m_host, false, __ATOMIC_SEQ_CST,
                                         __ATOMIC_SEQ_CST)) {
            // Something changed the environment meanwhile and it now lives in a new array, built
            // from the copy: take the library's entry out of that one.
            unsetenv(kSuspendVariable);
        }
    }
    StartEnvironment(const StartEnvironment&) = delete;
    StartEnvironment& operator=(const StartEnvironment&) = delete;

  private:
    char** m_host = nullptr;
    char** m_copy = nullptr;
};

MonoDomain* InitRuntime() {
    const StartEnvironment environment;
    return mono_jit_init_version("OrvixGUI", kRuntimeVersion);
}

MonoDomain* StartOrAdopt() {
    if (MonoDomain* running = mono_get_root_domain()) {
        if (mono_domain_get() == nullptr) {
            Attach(running);
        }
        return running;
    }
    mono_config_parse(nullptr);
    MonoDomain* domain = InitRuntime();
    if (domain == nullptr) {
        throw std::runtime_error("OrvixGUI: the component runtime could not be started");
    }
    // As the original platform does: the application base is the executable's directory.
    if (auto exe = ExecutablePath()) {
        const std::string config = *exe + ".config";
        mono_domain_set_config(domain, DirectoryOf(*exe).c_str(), config.c_str());
    }
    return domain;
}

MonoImage* LoadManagedHalf() {
    const std::string name = ProbeDirectory() + ORVIX_OWN_FILE_NAME;
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    // The runtime keeps its own copy of the bytes.
    MonoImage* image = mono_image_open_from_data_with_name(
        const_cast<char*>(reinterpret_cast<const char*>(EmbeddedAssemblyData())),
        static_cast<uint32_t>(EmbeddedAssemblySize()), /*need_copy=*/1, &status,
        /*refonly=*/0, name.c_str());
    if (image == nullptr || status != MONO_IMAGE_OK) {
        throw std::runtime_error("OrvixGUI: the library's managed half is not a loadable image");
    }
    MonoAssembly* assembly = mono_assembly_load_from_full(image, name.c_str(), &status, 0);
    if (assembly == nullptr || status != MONO_IMAGE_OK) {
        mono_image_close(image);
        throw std::runtime_error("OrvixGUI: the library's managed half could not be loaded");
    }
    return image;
}

const Runtime* Start() {
    MonoDomain* domain = StartOrAdopt();
    MonoImage* image = LoadManagedHalf();
    // Never freed: the runtime lives as long as the process.
    return new Runtime{domain, image};
}

}  // namespace

void AttachCurrentThread() noexcept {
    if (mono_domain_get() == nullptr) {
        if (MonoDomain* root = mono_get_root_domain()) {
            Attach(root);
        }
    }
}

const Runtime& EnterRuntime() {
    // Thread-safe once: concurrent first constructions start the runtime only once, and a failed
    // start is tried again by the next caller.
    static const Runtime* const runtime = Start();
    AttachCurrentThread();
    return *runtime;
}

}  // namespace Orvix::Platform
