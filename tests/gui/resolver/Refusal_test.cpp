// What the resolver's handler costs when it refuses a name the library does not reference, the
// answer every subscription gives to every failed lookup in the process: no native allocation,
// no managed allocation, no system call. Native allocations are counted by interposing the
// allocator (or through the sanitizer's hooks), system calls by the kernel's syscall user
// dispatch, which turns every system call of the thread into a signal while the window is open.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/object.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "DialogTesting.h"
#include "LoadedAssembly.h"
#include "OrvixGUI.h"

namespace {
__thread bool t_counting = false;
__thread long t_allocations = 0;

inline void NoteAllocation() {
    if (t_counting) {
        ++t_allocations;
    }
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer owns the allocator; it reports every allocation through this hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));
namespace {
void OnAllocated(const volatile void*, std::size_t) { NoteAllocation(); }
void OnFreed(const volatile void*) {}
[[maybe_unused]] const int g_hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(OnAllocated, OnFreed);
}  // namespace
#else
// Every allocating entry of the C allocator, forwarded to the C library's own; the library, the
// runtime and the C++ allocation functions all reach these through their import tables.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
    NoteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    NoteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    NoteAllocation();
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    NoteAllocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* allocated = __libc_memalign(alignment, size);
    if (allocated == nullptr) {
        return ENOMEM;
    }
    *block = allocated;
    return 0;
}
}
#endif

namespace {

// While the selector says block, every system call this thread makes raises SIGSYS instead. The
// handler notes it, lets everything through from then on (its own calls and the return from the
// signal are system calls too) and makes the call on the thread's behalf.
volatile char g_selector = SYSCALL_DISPATCH_FILTER_ALLOW;
volatile long g_systemCalls = 0;  // read and written by this thread only
volatile long g_firstSystemCall = -1;

void OnSystemCall(int, siginfo_t* info, void* context) {
    g_selector = SYSCALL_DISPATCH_FILTER_ALLOW;
    const int savedErrno = errno;
    if (g_systemCalls == 0) {
        g_firstSystemCall = info->si_syscall;
    }
    g_systemCalls = 1;
    greg_t* regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const long result = syscall(info->si_syscall, regs[REG_RDI], regs[REG_RSI], regs[REG_RDX],
                                regs[REG_R10], regs[REG_R8], regs[REG_R9]);
    regs[REG_RAX] = result == -1 ? -errno : result;
    errno = savedErrno;
}

struct Counts {
    long nativeAllocations;
    long systemCalls;  // 0, or 1 for one or more: only the first is trapped
    long firstSystemCall;
    long managedBytes;
};

using Handler = MonoObject* (*)(MonoObject*, MonoObject*, MonoException**);
using AllocatedBytes = int64_t (*)(MonoException**);
using Constructor = void (*)(MonoObject*, MonoString*, MonoException**);

MonoMethod* MethodOf(MonoClass* klass, const char* name, int params) {
    MonoMethod* method =
        klass == nullptr ? nullptr : mono_class_get_method_from_name(klass, name, params);
    if (method == nullptr) {
        throw std::logic_error(std::string("no method ") + name);
    }
    return method;
}

MonoImage* LoadedImage(const char* simpleName) {
    MonoAssembly* found = OrvixProbe::FindLoaded(simpleName);
    return found == nullptr ? nullptr : mono_assembly_get_image(found);
}

class RefusalCost : public OrvixTest::DialogTest {
  protected:
    void SetUp() override {
        OrvixTest::DialogTest::SetUp();
        if (prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0) != 0) {
            GTEST_SKIP() << "the kernel has no syscall user dispatch";
        }
        struct sigaction action {};
        action.sa_sigaction = OnSystemCall;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(sigaction(SIGSYS, &action, &m_previous), 0);

        // The handler as the event calls it, without the event around it.
        MonoImage* half = LoadedImage("OrvixGUId_v110");
        ASSERT_NE(half, nullptr);
        m_handler = reinterpret_cast<Handler>(mono_method_get_unmanaged_thunk(
            MethodOf(mono_class_from_name(half, "AssemblyResolver", "ResolveHandler"),
                     "OnResolveFailed", 2)));
        m_allocatedBytes = reinterpret_cast<AllocatedBytes>(mono_method_get_unmanaged_thunk(
            MethodOf(mono_class_from_name(mono_get_corlib(), "System", "GC"),
                     "GetAllocatedBytesForCurrentThread", 0)));
    }

    void TearDown() override {
        for (const uint32_t handle : m_handles) {
            mono_gchandle_free(handle);
        }
        sigaction(SIGSYS, &m_previous, nullptr);
        OrvixTest::DialogTest::TearDown();
    }

    // A ResolveEventArgs for `name`, kept alive by a handle until the test ends.
    uint32_t Request(const std::string& name) {
        MonoClass* klass = mono_class_from_name(mono_get_corlib(), "System", "ResolveEventArgs");
        MonoObject* request = mono_object_new(mono_domain_get(), klass);
        MonoException* raised = nullptr;
        reinterpret_cast<Constructor>(mono_method_get_unmanaged_thunk(MethodOf(klass, ".ctor", 1)))(
            request, mono_string_new(mono_domain_get(), name.c_str()), &raised);
        EXPECT_EQ(raised, nullptr);
        m_handles.push_back(mono_gchandle_new(request, 0));
        return m_handles.back();
    }

    MonoObject* Ask(MonoObject* request) {
        MonoException* raised = nullptr;
        MonoObject* answer = m_handler(nullptr, request, &raised);
        EXPECT_EQ(raised, nullptr);
        return answer;
    }

    int64_t ManagedBytes() {
        MonoException* raised = nullptr;
        return m_allocatedBytes(&raised);
    }

    template <class Work>
    Counts CountDuring(Work work) {
        const int64_t managedBefore = ManagedBytes();
        g_systemCalls = 0;
        g_firstSystemCall = -1;
        if (prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0, &g_selector) != 0) {
            ADD_FAILURE() << "cannot turn syscall user dispatch on";
        }
        t_allocations = 0;
        t_counting = true;
        g_selector = SYSCALL_DISPATCH_FILTER_BLOCK;
        work();
        g_selector = SYSCALL_DISPATCH_FILTER_ALLOW;
        t_counting = false;
        const Counts counts{t_allocations, g_systemCalls, g_firstSystemCall,
                            static_cast<long>(ManagedBytes() - managedBefore)};
        prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);
        return counts;
    }

    Handler m_handler = nullptr;

  private:
    AllocatedBytes m_allocatedBytes = nullptr;
    std::vector<uint32_t> m_handles;
    struct sigaction m_previous {};
};

// The counting sees an allocation, a system call and a managed allocation made in the window.
TEST_F(RefusalCost, TheWindowSeesAllocationsAndSystemCalls) {
    void* volatile block = nullptr;
    const Counts native = CountDuring([&] {
        block = std::malloc(24);
        syscall(SYS_getppid);
    });
    std::free(block);
    EXPECT_GE(native.nativeAllocations, 1);
    EXPECT_EQ(native.systemCalls, 1);
    EXPECT_EQ(native.firstSystemCall, SYS_getppid);

    // A name the library references: the answer makes its path and loads from it.
    const uint32_t referenced = Request("OrvixManagedd_v110, Version=" ORVIX_ASSEMBLY_VERSION
                                        ", Culture=neutral, PublicKeyToken=null");
    ASSERT_NE(Ask(mono_gchandle_get_target(referenced)), nullptr);
    MonoObject* request = mono_gchandle_get_target(referenced);
    MonoObject* answer = nullptr;
    const Counts answered = CountDuring([&] { answer = Ask(request); });
    EXPECT_NE(answer, nullptr);
    EXPECT_GE(answered.nativeAllocations, 1);
    EXPECT_GT(answered.managedBytes, 0);
}

TEST_F(RefusalCost, RefusingAnUnreferencedNameAllocatesNothingAndMakesNoSystemCall) {
    std::vector<uint32_t> requests;
    for (const std::string& name :
         {std::string("System.Xml.Linq, Version=4.0.0.0, Culture=neutral, "
                      "PublicKeyToken=b77a5c561934e089"),
          std::string("orvixmanagedd_v110, Version=" ORVIX_ASSEMBLY_VERSION),
          std::string("OrvixManagedd_v11"), std::string("OrvixManagedd_v110.dll"),
          std::string("OrvixManagedd_v110, Culture=\xC3\xA9"),
          "OrvixManagedd_v110" + std::string(10000, 'x')}) {
        requests.push_back(Request(name));
    }
    // The first answers compile the handler and read the library's references.
    for (const uint32_t request : requests) {
        ASSERT_EQ(Ask(mono_gchandle_get_target(request)), nullptr);
        ASSERT_EQ(Ask(mono_gchandle_get_target(request)), nullptr);
    }
    OrvixProbe::CollectFully();

    // The targets are read inside the window, which costs nothing of what is counted, so that
    // no pointer kept on the native heap can go stale.
    int refused = 0;
    const Counts counts = CountDuring([&] {
        for (int round = 0; round < 10; ++round) {
            for (const uint32_t request : requests) {
                refused += Ask(mono_gchandle_get_target(request)) == nullptr ? 1 : 0;
            }
        }
    });
    EXPECT_EQ(refused, 10 * static_cast<int>(requests.size()));
    EXPECT_EQ(counts.nativeAllocations, 0);
    EXPECT_EQ(counts.managedBytes, 0);
    EXPECT_EQ(counts.systemCalls, 0) << "first system call: " << counts.firstSystemCall;
}

}  // namespace
