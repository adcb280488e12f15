// grab: frames of a camera's stream to files.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"

namespace OrvixTool {

namespace {

std::string FileName(std::size_t number, Orvix::FrameFileFormat format) {
    // Holds the longest name a 64-bit number can give: 6 for "frame-", 20 digits, a dot, 3 for the
    // extension and the closing null make 31.
    char name[32];
    // Pads to four digits and never cuts: 7 gives "frame-0007.png", 12345 gives "frame-12345.png",
    // so names sort as text only up to 9999.
    std::snprintf(name, sizeof name, "frame-%04zu.%s", number,
                  format == Orvix::FrameFileFormat::Png ? "png" : "raw");
    return name;
}

// Stops the acquisition however grabbing ends.
struct Acquiring {
    // If AcquisitionStart throws, the object never came to be and its destructor does not run, so
    // no stop is sent for a start that failed.
    explicit Acquiring(Orvix::Camera& camera) : camera(camera) { camera.AcquisitionStart(); }
    ~Acquiring() { camera.AcquisitionStop(); }
    Acquiring(const Acquiring&) = delete;
    Acquiring& operator=(const Acquiring&) = delete;
    Orvix::Camera& camera;
};

}  // namespace

int RunGrab(const Arguments& arguments) {
    const std::string countText = arguments.Value("-n", "1");
    std::size_t count = 0;
    const auto [end, error] =
        std::from_chars(countText.data(), countText.data() + countText.size(), count);
    // from_chars stops at the first character that is no digit, so "5x" yields 5 with `end` short
    // of the text; comparing `end` rejects it. Empty text and "-3" already fail through `error`,
    // as the type is unsigned.
    if (error != std::errc() || end != countText.data() + countText.size() || count == 0) {
        throw UsageError("-n takes a count of frames from 1 up, not \"" + countText + "\"");
    }
    const std::string formatText = arguments.Value("--format", "png");
    if (formatText != "png" && formatText != "raw") {
        throw UsageError("--format is png or raw, not \"" + formatText + "\"");
    }
    const auto format =
        formatText == "png" ? Orvix::FrameFileFormat::Png : Orvix::FrameFileFormat::Raw;
    const std::filesystem::path directory = arguments.Value("-o", ".");
    std::error_code made;
    // A directory that already exists sets no error, so `made` is tested and not the returned
    // bool. This comes before discovery: an unusable path is refused before any camera is opened.
    std::filesystem::create_directories(directory, made);
    if (made) {
        throw Refusal("cannot make the directory " + directory.string() + ": " + made.message());
    }

    const std::vector<Orvix::CameraInfo> cameras = Discover();
    const Orvix::CameraInfo info = FindCamera(cameras, arguments.positional[0]);
    std::unique_ptr<Orvix::Camera> camera = OpenCamera(info, Orvix::AccessMode::Control);
    // Read before the acquisition starts, and used only to explain a timeout.
    const bool triggered = camera->GetTriggerMode();
    Progress progress;
    std::size_t saved = 0;
    std::size_t passedOver = 0;
    {
        // Declared after `camera`, in a block of its own: the stream is stopped before the summary
        // below and before the camera is released, also when a Refusal leaves the loop.
        const Acquiring acquiring(*camera);
        // Incomplete frames are passed over, up to as many again as were asked for.
        while (saved < count && passedOver <= count) {
            progress.Show("grabbing frame " + std::to_string(saved + 1) + " of " +
                          std::to_string(count) + " from " + CameraName(info));
            Orvix::Frame frame;
            try {
                frame = camera->GrabFrame(camera->GetFrameTimeout());
            } catch (const Orvix::GrabTimeout&) {
                progress.Clear();
                throw Refusal("no frame from " + CameraName(info) + " within " +
                              std::to_string(camera->GetFrameTimeout().count()) + " ms" +
                              (triggered ? " (TriggerMode is on: the camera waits for a "
                                           "trigger; orvix-camera set " +
                                               CameraName(info) + " TriggerMode=Off)"
                                         : "") +
                              "; " + std::to_string(saved) + " of " + std::to_string(count) +
                              " saved");
            }
            if (!frame.IsComplete()) {
                // With count 3, three incomplete frames are tolerated and the fourth makes the
                // loop condition false.
                ++passedOver;
                progress.Clear();
                TellError("frame " + std::to_string(frame.FrameId()) +
                          " arrived incomplete: passed over");
                continue;
            }
            // Numbered from the frames saved, not from the camera's frame ids, so the files run on
            // without gaps when frames are passed over.
            const std::string path = (directory / FileName(saved + 1, format)).string();
            try {
                Orvix::SaveFrame(frame, path, format);
            } catch (const std::exception& e) {
                progress.Clear();
                throw Refusal(e.what());
            }
            // Counted only once SaveFrame has returned, so the timeout message and the summary
            // speak of files actually written.
            ++saved;
            progress.Clear();
            // std::endl flushes, so a program reading the output through a pipe gets each path as
            // soon as its file is there.
            std::cout << path << std::endl;
        }
    }
    progress.Clear();
    if (saved < count) {
        TellError(std::to_string(saved) + " of " + std::to_string(count) +
                  " frames saved: too many arrived incomplete");
        return kRefused;
    }
    return kDone;
}

}  // namespace OrvixTool
