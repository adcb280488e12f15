#include "RuntimeHost.h"

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-config.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "DrawingStandIns.h"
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
constexpr const char* kSuspendMode = "coop";

// The runtime's crash report forks a debugger to attach to the process and writes a crash file
// to the working directory; after a heap fault it hung the host for good, in the fork, with
// malloc's lock held. This option leaves out the fork, the debugger and the file. The runtime
// reads it only from the environment, once, while it starts; it is added to any the host gave.
constexpr const char* kDebugVariable = "MONO_DEBUG";
constexpr const char* kDebugOption = "no-gdb-backtrace";

// The copies below, kept where they can be found (volatile, so the store stays): a reader on
// another thread may still be walking one.
char** volatile g_startEnvironment = nullptr;

// An entry of the start's environment, never freed, like the array that holds it.
char* KeptEntry(const char* name, const std::string& value) {
    const std::string entry = std::string(name) + "=" + value;
    char* kept = new char[entry.size() + 1];
    std::memcpy(kept, entry.c_str(), entry.size() + 1);
    return kept;
}

// Shows the runtime's start an environment with the library's settings in it: its suspend mode
// unless the host chose one, and its debug option beside the host's. The host's own array is
// never written: readers on other threads see either it or a complete copy, since a reader
// loads the array's address once and the address changes in one store. The copy is never freed.
class StartEnvironment {
  public:
    StartEnvironment() {
        if (std::getenv(kSuspendVariable) == nullptr) {
            m_settings.push_back({kSuspendVariable, kSuspendMode, false, {}});
        }
        if (const char* debug = std::getenv(kDebugVariable)) {
            const std::string host = debug;
            m_settings.push_back({kDebugVariable,
                                  host.empty() ? kDebugOption : host + "," + kDebugOption, true,
                                  host});
        } else {
            m_settings.push_back({kDebugVariable, kDebugOption, false, {}});
        }
        std::size_t count = 0;
        while (environ[count] != nullptr) {
            ++count;
        }
        m_copy = new char*[count + m_settings.size() + 1];
        g_startEnvironment = m_copy;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!Overridden(environ[i])) {
                m_copy[kept++] = environ[i];
            }
        }
        for (const Setting& setting : m_settings) {
            m_copy[kept++] = KeptEntry(setting.name, setting.value);
        }
        m_copy[kept] = nullptr;
        m_host = __atomic_exchange_n(&environ, m_copy, __ATOMIC_SEQ_CST);
    }
    ~StartEnvironment() {
        char** expected = m_copy;
        if (__atomic_compare_exchange_n(&environ, &expected, m_host, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            return;
        }
        // Something changed the environment meanwhile and it now lives in a new array, built
        // from the copy: put the host's values back in that one.
        for (const Setting& setting : m_settings) {
            if (setting.hostHad) {
                setenv(setting.name, setting.hostValue.c_str(), 1);
            } else {
                unsetenv(setting.name);
            }
        }
    }
    StartEnvironment(const StartEnvironment&) = delete;
    StartEnvironment& operator=(const StartEnvironment&) = delete;

  private:
    struct Setting {
        const char* name;
        std::string value;
        bool hostHad;
        std::string hostValue;
    };

    bool Overridden(const char* entry) const {
        for (const Setting& setting : m_settings) {
            const std::size_t length = std::strlen(setting.name);
            if (std::strncmp(entry, setting.name, length) == 0 && entry[length] == '=') {
                return true;
            }
        }
        return false;
    }

    std::vector<Setting> m_settings;
    char** m_host = nullptr;
    char** m_copy = nullptr;
};

// The fatal signals whose handlers the runtime keeps: it turns faults in managed code into
// managed exceptions (a null reference, a division by zero), and passes the others to the
// handler it replaced.
constexpr int kChainedSignals[] = {SIGSEGV, SIGBUS, SIGFPE};
// The fatal signals whose handlers do nothing but the runtime's crash report (and that for
// SIGILL never passes the signal on): the host's own disposition is put back once it started.
constexpr int kReturnedSignals[] = {SIGABRT, SIGILL};

// Whether the host ignored the signal, by the signal's number.
volatile sig_atomic_t g_hostIgnored[NSIG] = {};

bool IsDisposition(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 &&
           (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN);
}

// Where the host left a chained signal at its default or ignored, the runtime would find no
// handler to pass it on to and run its crash report instead, then abort: a host without a
// handler would die of SIGABRT, not of its fault. This handler, placed for the runtime to
// find, does what the kernel would have done.
void HostDisposition(int signal, siginfo_t* info, void* /*context*/) {
    const bool fault = info != nullptr && info->si_code > 0;
    if (g_hostIgnored[signal] != 0 && !fault) {
        return;
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    if (fault) {
        // The faulting instruction runs again on return and meets the default action.
        return;
    }
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
}

// The runtime installs its handlers while it starts: it is told to keep the host's and pass
// native faults to them first (signal chaining, without crash chaining, which would run its
// report before the host's handler), and handlers it has no use for are given back.
class StartSignals {
  public:
    StartSignals() {
        mono_set_signal_chaining(1);
        mono_set_crash_chaining(0);
        for (const int signal : kChainedSignals) {
            struct sigaction host {};
            sigaction(signal, nullptr, &host);
            if (IsDisposition(host)) {
                g_hostIgnored[signal] = host.sa_handler == SIG_IGN ? 1 : 0;
                struct sigaction standIn {};
                standIn.sa_sigaction = HostDisposition;
                standIn.sa_flags = SA_SIGINFO;
                sigemptyset(&standIn.sa_mask);
                sigaction(signal, &standIn, nullptr);
            }
        }
        for (std::size_t i = 0; i < std::size(kReturnedSignals); ++i) {
            sigaction(kReturnedSignals[i], nullptr, &m_returned[i]);
        }
    }
    ~StartSignals() {
        for (std::size_t i = 0; i < std::size(kReturnedSignals); ++i) {
            sigaction(kReturnedSignals[i], &m_returned[i], nullptr);
        }
    }
    StartSignals(const StartSignals&) = delete;
    StartSignals& operator=(const StartSignals&) = delete;

  private:
    struct sigaction m_returned[std::size(kReturnedSignals)]{};
};

MonoDomain* InitRuntime() {
    const StartEnvironment environment;
    const StartSignals signals;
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
    // Only in a runtime of this library's own: a host's runtime may draw on threads of its own.
    MapDrawingReleases();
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
