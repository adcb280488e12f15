// A fake GigE Vision camera in a child process (the camera helper's "fake" command), for tests
// that kill it while a camera of it is in use.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace OrvixTest {

// Starts the helper's fake on that address with that serial (and that GenICam description, or
// Aravis's own for none) and returns once it is ready; -1 when it could not be started.
inline pid_t StartFakeCamera(const char* helper, const char* address, const char* serial,
                             const char* description = nullptr) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        execl(helper, helper, "fake", address, serial, description, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    char ready[8] = {};
    const bool started = child > 0 && read(pipeFds[0], ready, sizeof ready - 1) > 0;
    close(pipeFds[0]);
    return started ? child : -1;
}

// A started fake that is killed and reaped however the test ends, a failed assertion included.
class FakeCameraProcess {
  public:
    FakeCameraProcess() = default;
    FakeCameraProcess(const char* helper, const char* address, const char* serial,
                      const char* description = nullptr)
        : m_pid(StartFakeCamera(helper, address, serial, description)) {}
    FakeCameraProcess(FakeCameraProcess&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}
    FakeCameraProcess& operator=(FakeCameraProcess&& other) noexcept {
        if (this != &other) {
            Kill();
            m_pid = std::exchange(other.m_pid, -1);
        }
        return *this;
    }
    ~FakeCameraProcess() { Kill(); }

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Kills it at once, as a pulled cable would, and waits until it is gone; true when it ran.
    bool Kill() {
        const pid_t pid = std::exchange(m_pid, -1);
        return pid > 0 && kill(pid, SIGKILL) == 0 && waitpid(pid, nullptr, 0) == pid;
    }

  private:
    pid_t m_pid = -1;
};

}  // namespace OrvixTest
