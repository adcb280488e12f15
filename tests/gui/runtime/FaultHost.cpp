// A host that shows a control dialog and then meets a fatal signal, for the fault tests.
// Usage: orvix_fault_host <none|before|after> <fault>
// With "before" or "after" it handles the fatal signals itself, installing its handler before the
// first dialog or after it was shown and hidden; the handler prints "host handler <signal>" and
// exits with status 77. It prints "faulting" just before the fault. The fault "environment"
// prints what the runtime's start may have touched of the environment instead, and exits.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "OrvixGUI.h"

namespace {

constexpr int kHandledStatus = 77;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void HostHandler(int signal) {
    // Only async-signal-safe calls: the number is written by hand.
    char line[] = "host handler 00\n";
    char* digit = line + 13;
    if (signal >= 10) {
        *digit++ = static_cast<char>('0' + signal / 10);
    }
    *digit++ = static_cast<char>('0' + signal % 10);
    *digit++ = '\n';
    (void)!write(STDOUT_FILENO, line, static_cast<size_t>(digit - line));
    _exit(kHandledStatus);
}

void InstallHandler() {
    struct sigaction action {};
    action.sa_handler = HostHandler;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals) {
        sigaction(signal, &action, nullptr);
    }
}

// Kept out of the optimizer's sight, so each fault happens where the test says.
int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;

// The faults are the point: the sanitizer build's checks would end the host before the signal.
__attribute__((no_sanitize("undefined"))) void Fault(std::string_view fault) {
    if (fault == "null-write") {
        *g_nowhere = 1;
    } else if (fault == "divide") {
        // Not 1 / x, which compilers work out without dividing.
        g_zero = 7 / g_zero;
    } else if (fault == "trap") {
        __builtin_trap();
    } else if (fault == "abort") {
        std::abort();
    } else if (fault == "double-free") {
        // glibc's heap check finds the second free and aborts.
        void* volatile block = std::malloc(64);
        std::free(block);
        std::free(block);
    } else if (fault == "raise-segv") {
        raise(SIGSEGV);
    } else if (fault == "raise-bus") {
        raise(SIGBUS);
    } else if (fault == "raise-fpe") {
        raise(SIGFPE);
    } else if (fault == "raise-ill") {
        raise(SIGILL);
    } else {
        std::fprintf(stderr, "unknown fault %.*s\n", static_cast<int>(fault.size()), fault.data());
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <none|before|after> <fault>\n", argv[0]);
        return 2;
    }
    const std::string_view handler = argv[1];
    if (handler == "before") {
        InstallHandler();
    }
    {
        Orvix::CameraControlDlg dialog;
        dialog.Show();
        dialog.Hide();
    }
    if (handler == "after") {
        InstallHandler();
    }
    if (std::string_view(argv[2]) == "environment") {
        for (const char* name : {"MONO_DEBUG", "MONO_THREADS_SUSPEND"}) {
            const char* value = std::getenv(name);
            std::printf("%s %s\n", name, value == nullptr ? "(unset)" : value);
        }
        return 0;
    }
    std::printf("faulting\n");
    std::fflush(stdout);
    Fault(argv[2]);
    std::printf("survived\n");
    return 0;
}
