/*
 * Turns the words of a command line into options and positionals, a typed camera name into an
 * opened camera, and failures into messages. A name is looked up by FindCamera in a list such as
 * Discover returns, and the entry it gives back goes to OpenCamera with an access mode, for which
 * BestMode offers a choice. Bad usage and cameras that cannot be used leave as UsageError and
 * Refusal exceptions instead of being printed here. TellError puts the name last given to
 * SetCommandName in front of its line.
 */
#include "Command.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <utility>

#include "Names.h"

namespace OrvixTool {

namespace {
std::string g_commandName;
}  // namespace

// Options are keyed with their dashes, as typed. One that was given without a value is found and
// yields an empty string, not the fallback.
std::string Arguments::Value(const std::string& option, const std::string& otherwise) const {
    const auto found = options.find(option);
    return found == options.end() ? otherwise : found->second;
}

Arguments ParseArguments(const std::vector<std::string>& words,
                         const std::vector<OptionRule>& rules) {
    Arguments arguments;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" and an empty word count as positional, and so does everything after "--",
        // including a second "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            arguments.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = word;
        std::string value;
        bool valueGiven = false;
        // Only long options are split, at the first equals sign: "--set=a=b" gives "--set" and
        // "a=b", while "-s=a" is looked up whole.
        if (const auto equals = word.find('=');
            word.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
            valueGiven = true;
        }
        const OptionRule* option = nullptr;
        for (const OptionRule& s : rules) {
            if (name == s.name) {
                option = &s;
            }
        }
        if (option == nullptr) {
            throw UsageError("unknown option " + name);
        }
        // "--name=" counts as given, with an empty value, and leaves the next word alone.
        if (option->takesValue && !valueGiven) {
            if (i + 1 >= words.size()) {
                throw UsageError(name + " needs a value");
            }
            // The next word is taken whatever it looks like, even if it starts with a dash, and
            // the increment keeps it from being parsed again.
            value = words[++i];
        } else if (!option->takesValue && valueGiven) {
            throw UsageError(name + " takes no value");
        }
        // A repeated option keeps its last value; a flag is stored with an empty one, so its
        // presence is what counts.
        arguments.options[name] = value;
    }
    return arguments;
}

void SetCommandName(std::string name) { g_commandName = std::move(name); }

void TellError(const std::string& line) {
    // Output still buffered goes out first, so that it stays ahead of the error when both streams
    // reach the same terminal.
    std::cout.flush();
    std::cerr << "orvix-camera" << (g_commandName.empty() ? "" : " " + g_commandName) << ": "
              << line << std::endl;
}

std::vector<Orvix::CameraInfo> Discover() { return Orvix::EnumerateCameras(); }

Orvix::CameraInfo FindCamera(const std::vector<Orvix::CameraInfo>& cameras, std::string_view name) {
    const Resolution resolution = ResolveCamera(cameras, name);
    if (resolution.kind == Resolution::Kind::Found) {
        // Matches are indices into the list passed in, so the resolution holds only for that same
        // list.
        return cameras[resolution.matches.front()];
    }
    std::string text;
    if (resolution.kind == Resolution::Kind::Ambiguous) {
        text = "\"" + std::string(name) + "\" names " + std::to_string(resolution.matches.size()) +
               " cameras; name one by its id:";
        for (const std::size_t i : resolution.matches) {
            text += "\n  " + CandidateLine(cameras[i]);
        }
    } else if (cameras.empty()) {
        text = "no camera \"" + std::string(name) + "\": discovery found no camera";
    } else {
        text = "no camera \"" + std::string(name) + "\"; the cameras found:";
        for (const Orvix::CameraInfo& camera : cameras) {
            text += "\n  " + CandidateLine(camera);
        }
    }
    throw Refusal(text);
}

std::string CameraName(const Orvix::CameraInfo& info) {
    if (!info.serial.empty()) {
        return info.serial;
    }
    return info.address.empty() ? Orvix::ToString(info.guid) : info.address;
}

// Every state but Available gives ReadOnly, including those OpenCamera then refuses.
Orvix::AccessMode BestMode(const Orvix::CameraInfo& info) {
    return info.state == Orvix::CameraState::Available ? Orvix::AccessMode::Control
                                                       : Orvix::AccessMode::ReadOnly;
}

std::unique_ptr<Orvix::Camera> OpenCamera(const Orvix::CameraInfo& info, Orvix::AccessMode mode) {
    const std::string name = CameraName(info);
    if (info.state == Orvix::CameraState::OtherSubnet) {
        throw Refusal(name + " cannot be opened: " + info.reason + " (orvix-camera doctor " + name +
                      " gives the force-ip line)");
    }
    if (info.state == Orvix::CameraState::NoAccess ||
        info.state == Orvix::CameraState::Unreachable) {
        throw Refusal(name + " cannot be opened: " + info.reason);
    }
    std::unique_ptr<Orvix::Camera> camera = Orvix::CreateCamera(info.guid);
    // Only DeviceBusy is reworded; other exceptions pass through, and the unique_ptr releases the
    // camera either way.
    try {
        camera->Open(mode);
    } catch (const Orvix::DeviceBusy& e) {
        throw Refusal(name + " is in use by another application: " + e.what());
    }
    return camera;
}

// When standard output is a pipe or a file, Show and Clear write nothing, which keeps escape codes
// out of it.
Progress::Progress() : m_terminal(isatty(STDOUT_FILENO) == 1) {}
Progress::~Progress() { Clear(); }

void Progress::Show(const std::string& text) {
    if (!m_terminal) {
        return;
    }
    // Returns to the first column and erases to the line's end, so a shorter text leaves no tail
    // of a longer one. Without a line break, the flush is what makes it appear.
    std::cout << "\r\033[K" << text << std::flush;
    m_shown = true;
}

void Progress::Clear() {
    // Once cleared, a second call, such as the destructor's, does not erase a line printed since.
    if (m_terminal && m_shown) {
        std::cout << "\r\033[K" << std::flush;
        m_shown = false;
    }
}

}  // namespace OrvixTool
