// An action command's time from its send to a device's acknowledgement, beside a plain GVCP
// register read's round trip on the same link to the same stand-in device. The devices are the
// tests' own stand-ins in this process; the run must happen in a private network namespace with
// only loopback (the command is a broadcast).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ActionResponder.h"
#include "CaseTable.h"
#include "OrvixCamera.h"

namespace {

using namespace OrvixBench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using OrvixCameraTest::ActionResponder;

constexpr const char* kDevice = "127.0.0.2";
constexpr ActionResponder::Keys kKeys{0x11, 0x22, 0x1};
// Each command waits this out whatever answers; the figure is the acknowledgement's latency.
constexpr auto kAckTimeout = 3ms;
// Sixteen stand-ins' threads must all be scheduled before the last answers: on a loaded machine
// that can take longer than one device's answer.
constexpr auto kSixteenTimeout = 25ms;

std::string ManyAddress(int i) { return "127.0.0." + std::to_string(20 + i); }

void Skip(benchmark::State& state, const char* why) {
    state.SkipWithError(why);
    for (auto _ : state) {
    }
}

// One device addressed: the library's own latency figure for its acknowledgement.
void BM_Action_OneDevice(benchmark::State& state) {
    for (auto _ : state) {
        const Orvix::ActionReport report = Orvix::SendActionCommand(
            {kKeys.device, kKeys.group, kKeys.mask, std::nullopt}, kAckTimeout, "127.0.0.1");
        if (report.Answered() != 1) {
            state.SkipWithError("the device did not acknowledge");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(report.acknowledgements[0].latency).count());
    }
}

// Sixteen devices addressed by one command: to the last acknowledgement.
void BM_Action_SixteenDevices(benchmark::State& state) {
    // Only for this case: every stand-in listening hears each broadcast.
    std::vector<std::unique_ptr<ActionResponder>> devices;
    for (int i = 0; i < 16; ++i) {
        devices.push_back(std::make_unique<ActionResponder>(
            ManyAddress(i), ActionResponder::Keys{kKeys.device, kKeys.group, 0x2}));
        if (!devices.back()->Running()) {
            return Skip(state, "a stand-in device could not listen");
        }
    }
    // Their threads answer once they are first scheduled.
    Orvix::SendActionCommand({kKeys.device, kKeys.group, 0x2, std::nullopt}, 200ms, "127.0.0.1");
    for (auto _ : state) {
        const Orvix::ActionReport report = Orvix::SendActionCommand(
            {kKeys.device, kKeys.group, 0x2, std::nullopt}, kSixteenTimeout, "127.0.0.1");
        if (report.Answered() != 16) {
            std::fprintf(stderr, "%zu of 16 acknowledged\n", report.Answered());
            state.SkipWithError("not all sixteen devices acknowledged");
            break;
        }
        std::chrono::microseconds last{0};
        for (const Orvix::ActionAcknowledgement& ack : report.acknowledgements) {
            last = std::max(last, ack.latency);
        }
        state.SetIterationTime(std::chrono::duration<double>(last).count());
    }
}

// A READREG_CMD of the control channel privilege register to the same device and its
// READREG_ACK, timed from just before the send to just after the answer is read, as the library
// times an acknowledgement. Unless back to back, each read first waits out what an action
// command's call waits after its answer, outside the timing: both then wake threads that idled
// as long.
void ReadRegister(benchmark::State& state, bool backToBack) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(3956);
    inet_pton(AF_INET, kDevice, &device.sin_addr);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&device), sizeof device) != 0) {
        return Skip(state, "no socket to the device");
    }
    std::uint16_t id = 1;
    for (auto _ : state) {
        id = static_cast<std::uint16_t>(id % 0xfffe + 1);
        // key, flags, READREG_CMD, length 4, request id, register 0x0A00
        const std::array<std::uint8_t, 12> request{0x42,
                                                   0x01,
                                                   0x00,
                                                   0x80,
                                                   0x00,
                                                   0x04,
                                                   static_cast<std::uint8_t>(id >> 8),
                                                   static_cast<std::uint8_t>(id),
                                                   0x00,
                                                   0x00,
                                                   0x0a,
                                                   0x00};
        if (!backToBack) {
            std::this_thread::sleep_for(kAckTimeout);
        }
        const auto sent = Clock::now();
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        bool answered = false;
        while (!answered) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 100) != 1) {
                break;
            }
            std::array<std::uint8_t, 64> answer{};
            const ssize_t got = recv(fd, answer.data(), answer.size(), 0);
            answered = got >= 12 && ActionResponder::Get16(&answer[2]) == 0x0081 &&
                       ActionResponder::Get16(&answer[6]) == id;
        }
        if (!answered) {
            state.SkipWithError("the device did not answer the read");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - sent).count());
    }
    close(fd);
}
void BM_ReadRegister_OneDevice(benchmark::State& state) { ReadRegister(state, false); }
void BM_ReadRegister_BackToBack(benchmark::State& state) { ReadRegister(state, true); }

}  // namespace

// A command's call lasts its whole timeout: a fixed count keeps a repetition near a second.
BENCHMARK(BM_Action_OneDevice)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadRegister_OneDevice)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadRegister_BackToBack)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Action_SixteenDevices)->UseManualTime()->Iterations(60)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (const int status = OrvixBench::StartOnLoopbackOnly(&argc, argv); status != 0) {
        return status;
    }
    const ActionResponder device(kDevice, kKeys);
    if (!device.Running()) {
        std::fprintf(stderr, "the stand-in device could not listen\n");
        return 2;
    }
    const std::vector<Case> cases = {
        {"Action command to its acknowledgement, one device, beside a READREG round trip (ns)",
         {"BM_Action_OneDevice", ""},
         {"BM_ReadRegister_OneDevice", ""},
         0},
        {"Action command to the last of 16 acknowledgements, beside one READREG round trip (ns)",
         {"BM_Action_SixteenDevices", ""},
         {"BM_ReadRegister_OneDevice", ""},
         0},
        {"READREG round trip after the same idle, beside back to back (ns)",
         {"BM_ReadRegister_OneDevice", ""},
         {"BM_ReadRegister_BackToBack", ""},
         0},
    };
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintTable(cases, {});
    benchmark::Shutdown();
    return met ? 0 : 1;
}
