// record: every frame of a camera's stream into a recording directory, with its report.
#include <pthread.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"

namespace OrvixTool {

namespace {

const char* EndText(Orvix::RecordingEnd end) {
    switch (end) {
        case Orvix::RecordingEnd::FrameLimit:
            return "the frames asked for were written";
        case Orvix::RecordingEnd::TimeLimit:
            return "the time asked for passed";
        case Orvix::RecordingEnd::DiskFull:
            return "the disk is full";
        case Orvix::RecordingEnd::WriteError:
            return "a write failed";
        case Orvix::RecordingEnd::CameraLost:
            return "the camera was lost";
        case Orvix::RecordingEnd::Asked:
            return "stopped by a signal";
        case Orvix::RecordingEnd::Running:
            break;
    }
    return "running";
}

// Serves both the live progress line and the final one, so the two show the same figures in the
// same form.
std::string Counts(const Orvix::RecordingReport& report) {
    return std::to_string(report.framesWritten) + " frames, " +
           std::to_string(report.bytesWritten) + " bytes, " + std::to_string(report.framesDropped) +
           " not written";
}

}  // namespace

int RunRecord(const Arguments& arguments) {
    if (!arguments.Has("-o")) {
        throw UsageError("-o DIR is needed: where the recording goes");
    }
    // Equal answers mean both were given or neither, and both cases are refused.
    if (arguments.Has("--frames") == arguments.Has("--seconds")) {
        throw UsageError("one of --frames N and --seconds S is needed");
    }
    Orvix::RecordingOptions options;
    if (arguments.Has("--frames")) {
        const std::string text = arguments.Value("--frames", "");
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), options.frameLimit);
        // Parsing writes straight into the options, so zero has to be refused here along with
        // trailing text such as "10x".
        if (error != std::errc() || end != text.data() + text.size() || options.frameLimit == 0) {
            throw UsageError("--frames takes a count of frames from 1 up, not \"" + text + "\"");
        }
    } else {
        const std::string text = arguments.Value("--seconds", "");
        std::size_t used = 0;
        double seconds = 0;
        try {
            seconds = std::stod(text, &used);
        } catch (const std::exception&) {
            // stod throws when there is no number or it is out of range; zero then fails the
            // length comparison below.
            used = 0;
        }
        // "10s" stops after 2 of 3 characters and is refused. Empty text needs its own test, as 0
        // used equals its size, and isfinite is there because stod accepts "inf" and "nan". The
        // upper bound keeps the milliseconds at 1e10 or less, well within what llround returns.
        if (used != text.size() || text.empty() || !std::isfinite(seconds) || seconds <= 0 ||
            seconds > 1e7) {
            throw UsageError("--seconds takes a time in seconds above 0, not \"" + text + "\"");
        }
        // 2.5 becomes 2500 ms. A time such as 0.0004 would round to 0, so it is raised to 1 ms and
        // the limit stays above zero.
        options.timeLimit =
            std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000.0)));
    }
    const std::string formatText = arguments.Value("--format", "raw");
    if (formatText == "raw") {
        options.format = Orvix::RecordingFormat::Raw;
    } else if (formatText == "png") {
        options.format = Orvix::RecordingFormat::Png;
    } else if (formatText == "tiff") {
        options.format = Orvix::RecordingFormat::Tiff;
    } else {
        throw UsageError("--format is raw, png or tiff, not \"" + formatText + "\"");
    }
    const std::string directory = arguments.Value("-o", "");

    // Blocked before any thread of the library's starts, so that SIGINT and SIGTERM come to the
    // wait below alone and end the recording with its report.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // New threads inherit the mask of the thread that creates them, which is why this must precede
    // Discover. A signal sent during discovery or opening stays pending and is taken by the first
    // sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const std::vector<Orvix::CameraInfo> cameras = Discover();
    const Orvix::CameraInfo info = FindCamera(cameras, arguments.positional[0]);
    std::unique_ptr<Orvix::Camera> camera = OpenCamera(info, Orvix::AccessMode::Control);
    // Declared after the camera it was started on, so it is destroyed first.
    std::unique_ptr<Orvix::Recorder> recorder = Orvix::StartRecording(*camera, directory, options);
    Progress progress;
    const timespec slice{0, 200'000'000};
    // The wait of zero only polls; the pause in each round comes from sigtimedwait, which sleeps
    // up to 200 ms and so also sets the pace of the progress line.
    while (!recorder->Wait(std::chrono::milliseconds(0))) {
        progress.Show("recording " + CameraName(info) + ": " + Counts(recorder->Progress()));
        // Gives the signal's number, or -1 when the slice runs out, in which case the loop goes
        // round again.
        if (sigtimedwait(&stop, nullptr, &slice) > 0) {
            break;
        }
    }
    // Called on both ways out of the loop, so the summary rests on the report Stop returns and not
    // on the last progress figures.
    const Orvix::RecordingReport report = recorder->Stop();
    progress.Clear();
    std::cout << "recorded " << Counts(report) << " into " << directory << ": "
              << EndText(report.end) << (report.detail.empty() ? "" : " (" + report.detail + ")")
              << '\n';
    for (const Orvix::RecordingDrop& drop : report.drops) {
        std::cout << "not written: " << drop.count << " (" << drop.reason << ")\n";
    }
    // Success needs both no dropped frames and an expected end. A stop by signal counts as
    // expected; a full disk, a failed write or a lost camera gives kRefused even if nothing was
    // dropped.
    const bool whole =
        report.framesDropped == 0 &&
        (report.end == Orvix::RecordingEnd::FrameLimit ||
         report.end == Orvix::RecordingEnd::TimeLimit || report.end == Orvix::RecordingEnd::Asked);
    return whole ? kDone : kRefused;
}

}  // namespace OrvixTool
