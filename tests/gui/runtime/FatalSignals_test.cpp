// A host whose process meets a fatal signal after a dialog was shown: the host's own handler is
// called, whether it was installed before the runtime started or after; a host without one dies
// of the signal at once; nothing is written to the working directory. Each case runs the host in
// a child process, in a working directory of its own, and kills it if it outlives its time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kHandledStatus = 77;  // what the fault host's handler exits with
// Starting the runtime and showing a dialog; generous for a loaded machine or a sanitizer build.
constexpr auto kStartLimit = std::chrono::seconds(60);
// From the fault to the end of the process.
constexpr auto kDeathLimit = std::chrono::seconds(1);

struct Case {
    const char* name;
    const char* handler;  // none, before or after the first dialog
    const char* fault;
    int signal;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

struct Outcome {
    bool finished = false;  // false: killed for outliving its time
    int status = 0;
    std::string output;
    Clock::duration afterFault{};  // from "faulting" to the end
    bool faulted = false;
};

// The child's environment: the parent's, and where sanitizers run, without their own handlers
// for the fatal signals, so the child is a host that has only the handlers it installs itself.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> entries = extra;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "MONO_", 5) == 0) {
            continue;  // the cases choose the runtime's variables
        }
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) == 0) {
            entries.emplace_back(std::string(*entry) +
                                 ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                                 "handle_abort=0");
        } else {
            entries.emplace_back(*entry);
        }
    }
    entries.emplace_back("ORVIX_TEST_HEADLESS=1");
    return entries;
}

Outcome RunHost(const fs::path& cwd, const char* handler, const char* fault,
                const std::vector<std::string>& extra = {}) {
    Outcome outcome;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return outcome;
    }
    std::vector<std::string> environment = ChildEnvironment(extra);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const char* host = ORVIX_FAULT_HOST;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        execle(host, host, handler, fault, static_cast<char*>(nullptr), envp.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return outcome;
    }
    const auto start = Clock::now();
    Clock::time_point faultAt{};
    bool open = true;
    while (true) {
        const pid_t done = waitpid(child, &outcome.status, WNOHANG);
        if (done == child) {
            outcome.finished = true;
            break;
        }
        const auto now = Clock::now();
        const bool late =
            outcome.faulted ? now - faultAt > kDeathLimit * 5 : now - start > kStartLimit;
        if (late) {
            kill(child, SIGKILL);
            waitpid(child, &outcome.status, 0);
            break;
        }
        if (!open) {
            usleep(1000);
            continue;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (poll(&readable, 1, 10) > 0) {
            char buffer[4096];
            const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
            if (n <= 0) {
                open = false;  // closed; wait for the exit alone
                continue;
            }
            outcome.output.append(buffer, static_cast<size_t>(n));
            if (!outcome.faulted && outcome.output.find("faulting\n") != std::string::npos) {
                outcome.faulted = true;
                faultAt = Clock::now();
            }
        }
    }
    const auto end = Clock::now();
    outcome.afterFault = outcome.faulted ? end - faultAt : Clock::duration{};
    // What was written after the end.
    char buffer[4096];
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    ssize_t n = 0;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        outcome.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    return outcome;
}

class InHostDirectory {
  protected:
    void Make() {
        std::string pattern = (fs::temp_directory_path() / "orvix-faults-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_cwd = pattern;
    }
    void Remove() { fs::remove_all(m_cwd); }

    fs::path m_cwd;
};

class FatalSignals : public testing::TestWithParam<Case>, protected InHostDirectory {
  protected:
    void SetUp() override { Make(); }
    void TearDown() override { Remove(); }
};

TEST_P(FatalSignals, ReachTheHostAndLeaveNothingBehind) {
    const Case& c = GetParam();
    const Outcome run = RunHost(m_cwd, c.handler, c.fault);
    ASSERT_TRUE(run.finished) << "the host was still running and was killed; it printed:\n"
                              << run.output;
    ASSERT_TRUE(run.faulted) << run.output;
    if (std::string(c.handler) == "none") {
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal)
            << "status " << run.status << ", expected death by " << strsignal(c.signal)
            << "; it printed:\n"
            << run.output;
    } else {
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == kHandledStatus)
            << "status " << run.status << "; it printed:\n"
            << run.output;
        EXPECT_NE(run.output.find("host handler " + std::to_string(c.signal) + "\n"),
                  std::string::npos)
            << run.output;
    }
    EXPECT_LT(run.afterFault, kDeathLimit)
        << std::chrono::duration_cast<std::chrono::milliseconds>(run.afterFault).count()
        << " ms from the fault to the end";
    // The runtime's own crash report did not run (it forks a debugger and writes files).
    EXPECT_EQ(run.output.find("Native Crash Reporting"), std::string::npos) << run.output;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_cwd)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << "left in the working directory: " << testing::PrintToString(left);
}

const Case kCases[] = {
    {"HandlerBeforeNullWrite", "before", "null-write", SIGSEGV},
    {"HandlerAfterNullWrite", "after", "null-write", SIGSEGV},
    {"HandlerBeforeRaisedSegv", "before", "raise-segv", SIGSEGV},
    {"HandlerAfterRaisedSegv", "after", "raise-segv", SIGSEGV},
    {"HandlerBeforeAbort", "before", "abort", SIGABRT},
    {"HandlerAfterAbort", "after", "abort", SIGABRT},
    {"HandlerBeforeDoubleFree", "before", "double-free", SIGABRT},
    {"HandlerBeforeDivide", "before", "divide", SIGFPE},
    {"HandlerBeforeRaisedBus", "before", "raise-bus", SIGBUS},
    {"HandlerBeforeTrap", "before", "trap", SIGILL},
    {"HandlerBeforeRaisedIll", "before", "raise-ill", SIGILL},
    {"NoHandlerNullWrite", "none", "null-write", SIGSEGV},
    {"NoHandlerRaisedSegv", "none", "raise-segv", SIGSEGV},
    {"NoHandlerAbort", "none", "abort", SIGABRT},
    {"NoHandlerDoubleFree", "none", "double-free", SIGABRT},
    {"NoHandlerDivide", "none", "divide", SIGFPE},
    {"NoHandlerRaisedFpe", "none", "raise-fpe", SIGFPE},
    {"NoHandlerRaisedBus", "none", "raise-bus", SIGBUS},
    {"NoHandlerTrap", "none", "trap", SIGILL},
    {"NoHandlerRaisedIll", "none", "raise-ill", SIGILL},
};

INSTANTIATE_TEST_SUITE_P(Hosts, FatalSignals, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The runtime's start sees the library's settings; the host's environment is its own again
// right after.
struct EnvironmentCase {
    const char* name;
    std::vector<std::string> host;  // the runtime's variables the host set
    const char* expected;           // what the host reads back after the dialog
};

void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.name; }

class StartEnvironment : public testing::TestWithParam<EnvironmentCase>, protected InHostDirectory {
  protected:
    void SetUp() override { Make(); }
    void TearDown() override { Remove(); }
};

TEST_P(StartEnvironment, IsTheHostsAgainAfterTheStart) {
    const EnvironmentCase& c = GetParam();
    const Outcome run = RunHost(m_cwd, "none", "environment", c.host);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    EXPECT_EQ(run.output, c.expected);
}

const EnvironmentCase kEnvironmentCases[] = {
    {"NoneSet", {}, "MONO_DEBUG (unset)\nMONO_THREADS_SUSPEND (unset)\n"},
    {"HostDebugOptions",
     {"MONO_DEBUG=dont-free-domains"},
     "MONO_DEBUG dont-free-domains\nMONO_THREADS_SUSPEND (unset)\n"},
    {"HostDebugEmpty", {"MONO_DEBUG="}, "MONO_DEBUG \nMONO_THREADS_SUSPEND (unset)\n"},
    {"HostSuspendMode",
     {"MONO_THREADS_SUSPEND=hybrid"},
     "MONO_DEBUG (unset)\nMONO_THREADS_SUSPEND hybrid\n"},
};

INSTANTIATE_TEST_SUITE_P(Hosts, StartEnvironment, testing::ValuesIn(kEnvironmentCases),
                         [](const testing::TestParamInfo<EnvironmentCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
