// The tool run as a child process, as a shell would run it: its standard output and error kept
// apart, its exit status; or left running, to read its lines and signal it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace OrvixToolTest {

struct ToolResult {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
};

class ToolProcess {
  public:
    // Starts `program` with `arguments`, with `environment` ("NAME=value") added to this one's.
    ToolProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {}) {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            const int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, STDIN_FILENO);
            for (const std::string& variable : environment) {
                putenv(const_cast<char*>(variable.c_str()));
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~ToolProcess() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_out, m_err}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const { kill(m_pid, signal); }

    // Reads its output until a line of standard output contains `text`, it ends, or `limit`
    // passes; whether the line came.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (m_result.out.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
                return m_result.out.find(text) != std::string::npos;
            }
        }
        return true;
    }

    // Reads both streams to their end and reaps it.
    ToolResult Finish() {
        while (ReadSome(-1)) {
        }
        int status = 0;
        if (waitpid(m_pid, &status, 0) == m_pid) {
            m_reaped = true;
            m_result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_result;
    }

  private:
    // One read of whichever stream has output; false once both have ended (or nothing came in
    // `timeout` ms).
    bool ReadSome(int timeout) {
        pollfd ready[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        int open = 0;
        for (pollfd& p : ready) {
            open += p.fd >= 0 ? 1 : 0;
        }
        if (open == 0 || poll(ready, 2, timeout) <= 0) {
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            if (ready[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(ready[i].fd, buffer, sizeof buffer);
            int& fd = i == 0 ? m_out : m_err;
            if (got <= 0) {
                close(fd);
                fd = -1;
                continue;
            }
            (i == 0 ? m_result.out : m_result.err).append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_out = -1;
    int m_err = -1;
    ToolResult m_result;
};

// Runs the tool to its end.
inline ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {}) {
    ToolProcess process(program, arguments, environment);
    return process.Finish();
}

}  // namespace OrvixToolTest
