// get, set, features, xml, save and load: a camera's features and settings by name.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Json.h"
#include "Names.h"

namespace OrvixTool {

namespace {

// Keeps discovery's answer beside the open camera, because the commands need it afterwards to name
// the camera in their messages.
struct Opened {
    Orvix::CameraInfo info;
    std::unique_ptr<Orvix::Camera> camera;
};

// Discovers, finds and opens in one step, for commands that know beforehand which access they
// need.
Opened OpenNamed(const std::string& name, Orvix::AccessMode mode) {
    const std::vector<Orvix::CameraInfo> cameras = Discover();
    Opened opened{FindCamera(cameras, name), nullptr};
    opened.camera = OpenCamera(opened.info, mode);
    return opened;
}

// Differs from OpenNamed in that the mode depends on the camera found: BestMode picks it from
// discovery's answer, so it cannot be passed in by the caller.
Opened OpenNamedAsItIs(const std::string& name) {
    const std::vector<Orvix::CameraInfo> cameras = Discover();
    Opened opened{FindCamera(cameras, name), nullptr};
    opened.camera = OpenCamera(opened.info, BestMode(opened.info));
    return opened;
}

// What a report refused, clamped or found missing, on stderr one a line; whether there was any.
bool TellReport(const Orvix::SettingsReport& report) {
    // The report's lists are taken by pointer, so they are not copied. The order is fixed:
    // refused, clamped, missing.
    for (const auto& [kind, entries] :
         {std::pair{"refused", &report.refused}, std::pair{"clamped", &report.clamped},
          std::pair{"missing", &report.missing}}) {
        for (const Orvix::SettingsIssue& entry : *entries) {
            TellError(entry.feature + ": " + kind + ": " + entry.reason);
        }
    }
    return !report.Ok();
}

// Gives text such as "16..2448 step 16 px" for limits 16 and 2448, increment 16 and unit px. The
// step is left out when the increment is 0, and the unit when it is empty. Types other than
// integer and float give an empty string, which RunFeatures drops.
std::string Range(const Orvix::FeatureInfo& f) {
    if (f.type != Orvix::FeatureKind::Integer && f.type != Orvix::FeatureKind::Float) {
        return "";
    }
    const auto number = [](double value) {
        char text[64];
        // Ten significant digits print whole numbers up to 4294967295 in full and without trailing
        // zeros; larger ones may come out rounded, in exponent form.
        std::snprintf(text, sizeof text, "%.10g", value);
        return std::string(text);
    };
    std::string text = number(f.minimum) + ".." + number(f.maximum);
    if (f.increment > 0) {
        text += " step " + number(f.increment);
    }
    return f.unit.empty() ? text : text + " " + f.unit;
}

// Joins the choices as in "Off, On (not now)", where the mark stands for an entry that is not
// available at present. A feature without entries gives an empty string.
std::string Entries(const Orvix::FeatureInfo& f) {
    std::string text;
    for (const Orvix::FeatureEntry& entry : f.entries) {
        text += (text.empty() ? "" : ", ") + entry.name + (entry.available ? "" : " (not now)");
    }
    return text;
}

}  // namespace

// Prints one line for each feature in the order asked. A missing or unreadable feature is told on
// stderr and turns the status to kRefused, but the rest are still read.
int RunGet(const Arguments& arguments) {
    // Read-only: reading needs no control, so a camera another application holds answers too.
    Opened opened = OpenNamed(arguments.positional[0], Orvix::AccessMode::ReadOnly);
    int status = kDone;
    for (std::size_t i = 1; i < arguments.positional.size(); ++i) {
        const std::string& feature = arguments.positional[i];
        try {
            std::cout << opened.camera->GetFeatureText(feature) << '\n';
        } catch (const Orvix::DeviceLost& e) {
            // A lost device would fail every remaining read as well, so this ends the command
            // instead of moving on to the next feature.
            throw Refusal(e.what());
        } catch (const Orvix::FeatureMissing&) {
            // An empty line keeps each value on its feature's line.
            std::cout << '\n';
            TellError(feature + ": the camera has no such feature");
            status = kRefused;
        } catch (const std::exception& e) {
            std::cout << '\n';
            TellError(feature + ": cannot be read: " + e.what());
            status = kRefused;
        }
    }
    return status;
}

// Parses every word before opening the camera, so a malformed one is reported before anything is
// written. The writes then go out one by one in the order given; a refused one does not stop the
// later ones, and nothing already written is undone.
int RunSet(const Arguments& arguments) {
    std::vector<std::pair<std::string, std::string>> writes;
    for (std::size_t i = 1; i < arguments.positional.size(); ++i) {
        const std::string& word = arguments.positional[i];
        const std::size_t equals = word.find('=');
        // Only the first equals sign splits the word: "A=b=c" writes "b=c" to A, and "A=" writes
        // an empty value. A word with no name before the sign is turned down.
        if (equals == std::string::npos || equals == 0) {
            throw UsageError("\"" + word + "\" is not FEATURE=VALUE");
        }
        writes.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    Opened opened = OpenNamed(arguments.positional[0], Orvix::AccessMode::Control);
    int status = kDone;
    for (const auto& [feature, value] : writes) {
        try {
            opened.camera->SetFeatureText(feature, value);
        } catch (const Orvix::DeviceLost& e) {
            throw Refusal(e.what());
        } catch (const Orvix::FeatureMissing&) {
            TellError(feature + ": the camera has no such feature");
            status = kRefused;
            continue;
        } catch (const std::exception& e) {
            TellError(feature + ": refused: " + e.what());
            status = kRefused;
            continue;
        }
        std::string read;
        try {
            // Reads the value back because a write that raises no error may still have been
            // adjusted. What gets printed is the camera's value, not the one asked for.
            read = opened.camera->GetFeatureText(feature);
        } catch (const Orvix::DeviceLost& e) {
            throw Refusal(e.what());
        } catch (const std::exception&) {
            // A command, or a feature that can be written only.
            std::cout << feature << " done\n";
            continue;
        }
        std::cout << feature << " = " << read << '\n';
        // ReadsBackAs decides whether the two texts agree. A difference counts as clamped and
        // makes the status kRefused, although the write itself went through.
        if (!ReadsBackAs(value, read)) {
            std::string said = feature;
            said += ": clamped: asked for ";
            said += value;
            said += ", the camera has ";
            said += read;
            TellError(said);
            status = kRefused;
        }
    }
    return status;
}

// Lists the tree either as JSON, with the same fields for each feature whatever its type, or as
// aligned text in which categories are headings and the features carry columns.
int RunFeatures(const Arguments& arguments) {
    Opened opened = OpenNamedAsItIs(arguments.positional[0]);
    const std::vector<Orvix::FeatureInfo> tree = opened.camera->ListFeatures();
    if (arguments.Has("--json")) {
        JsonWriter json;
        json.BeginObject().Key("features").BeginArray();
        for (const Orvix::FeatureInfo& f : tree) {
            json.BeginObject()
                .Field("name", f.name)
                .Field("displayName", f.displayName)
                .Field("description", f.description)
                .Field("category", f.category)
                .Field("type", KindWord(f.type))
                .Field("access", AccessWord(f.access))
                .Field("available", f.available)
                .Field("locked", f.locked)
                .Field("lockReason", f.lockReason)
                .Field("visibility", VisibilityWord(f.visibility))
                .Field("unit", f.unit)
                .Field("representation", f.representation);
            // Written for every type, so a reader of the JSON must look at "type" before giving
            // the limits a meaning.
            json.Key("minimum").Number(f.minimum);
            json.Key("maximum").Number(f.maximum);
            json.Key("increment").Number(f.increment);
            json.Key("entries").BeginArray();
            for (const Orvix::FeatureEntry& entry : f.entries) {
                json.BeginObject()
                    .Field("name", entry.name)
                    .Field("displayName", entry.displayName)
                    .Field("available", entry.available)
                    .EndObject();
            }
            json.EndArray().EndObject();
        }
        json.EndArray().EndObject();
        std::cout << json.Text();
        return kDone;
    }
    for (const Orvix::FeatureInfo& f : tree) {
        // Indented by the categories above it below Root: a feature of Root/X one level.
        std::size_t depth = 0;
        // Counts slashes, so a feature in "Root/A/B" gets a depth of 2 and an indent of four
        // spaces.
        for (const char c : f.category) {
            depth += c == '/' ? 1 : 0;
        }
        const std::string indent(depth * 2, ' ');
        if (f.type == Orvix::FeatureKind::Category) {
            std::cout << indent << f.name << "/\n";
            continue;
        }
        std::string line = indent + f.name;
        // Pads to column 32, but leaves at least two spaces after a long name: 31 characters with
        // the indent become 33, which pushes that line's columns to the right instead of cutting
        // the name.
        line.resize(std::max<std::size_t>(line.size() + 2, 32), ' ');
        std::string kind = KindWord(f.type);
        // resize also shortens, so a kind word longer than 13 characters would lose its end; the
        // same holds for the access word and its 10.
        kind.resize(13, ' ');
        std::string access = AccessWord(f.access);
        access.resize(10, ' ');
        line += kind + access;
        for (const std::string& extra : {Range(f), Entries(f)}) {
            if (!extra.empty()) {
                line += " " + extra;
            }
        }
        if (!f.available) {
            line += "  (not available now)";
        }
        if (f.locked) {
            line += "  (locked" + (f.lockReason.empty() ? "" : ": " + f.lockReason) + ")";
        }
        // The padded columns leave spaces at the end when no range, entries or notes follow.
        while (line.back() == ' ') {
            line.pop_back();
        }
        std::cout << line << '\n';
    }
    return kDone;
}

int RunXml(const Arguments& arguments) {
    Opened opened = OpenNamed(arguments.positional[0], Orvix::AccessMode::ReadOnly);
    const std::string description = opened.camera->GetDeviceDescription();
    if (description.empty()) {
        throw Refusal(CameraName(opened.info) +
                      " has no description document (a simulated "
                      "camera has none)");
    }
    // Written by length, so a null byte inside the document does not cut it short and no newline
    // is added to it.
    std::fwrite(description.data(), 1, description.size(), stdout);
    std::fflush(stdout);
    return kDone;
}

// Saves with whatever access the camera allows. An exception means the save failed as a whole,
// while trouble with single features comes back in the report and still leaves a "saved" line with
// the number written.
int RunSave(const Arguments& arguments) {
    Opened opened = OpenNamedAsItIs(arguments.positional[0]);
    const std::string& file = arguments.positional[1];
    Orvix::SettingsReport report;
    try {
        report = opened.camera->SaveSettings(file);
    } catch (const std::exception& e) {
        throw Refusal(e.what());
    }
    std::cout << "saved " << report.written.size() << " features of " << CameraName(opened.info)
              << " to " << file << '\n';
    // TellReport prints the issues as it decides, so the call is needed for its output as well as
    // for the status.
    return TellReport(report) ? kRefused : kDone;
}

// Needs control, since it writes to the camera. Features that were refused, clamped or missing do
// not raise an error here: the count of those written is printed first, then TellReport lists the
// issues and the status becomes kRefused.
int RunLoad(const Arguments& arguments) {
    Opened opened = OpenNamed(arguments.positional[0], Orvix::AccessMode::Control);
    const std::string& file = arguments.positional[1];
    Orvix::SettingsReport report;
    try {
        report = opened.camera->LoadSettings(file);
    } catch (const std::exception& e) {
        throw Refusal(e.what());
    }
    std::cout << "loaded " << report.written.size() << " features into " << CameraName(opened.info)
              << " from " << file << '\n';
    return TellReport(report) ? kRefused : kDone;
}

}  // namespace OrvixTool
