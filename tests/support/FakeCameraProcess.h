// A fake GigE Vision camera in a child process (the camera helper's "fake" command), for tests
// that kill it while a camera of it is in use.
#pragma once

#include <sys/types.h>
#include <unistd.h>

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

}  // namespace OrvixTest
