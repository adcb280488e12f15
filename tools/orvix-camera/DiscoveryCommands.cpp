// list, info, watch and force-ip: what discovery finds, and a camera's address.
#include <cctype>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Json.h"
#include "Names.h"

namespace OrvixTool {

namespace {

// Opens the camera's object and writes its fields; the caller may add more, then closes it.
void CameraJson(JsonWriter& json, const Orvix::CameraInfo& info) {
    json.BeginObject()
        .Field("id", Orvix::ToString(info.guid))
        .Field("transport", TransportWord(info.transport))
        .Field("vendor", info.vendor)
        .Field("model", info.model)
        .Field("serial", info.serial)
        .Field("userId", info.userId)
        .Field("address", info.address)
        .Field("macAddress", info.macAddress);
    // An interface without a name is written as null, not as an object of empty strings, so the
    // key is there in both cases and a reader can tell an unknown interface from a known one.
    json.Key("interface");
    if (info.interfaceName.empty()) {
        json.Null();
    } else {
        json.BeginObject()
            .Field("name", info.interfaceName)
            .Field("address", info.interfaceAddress)
            .Field("mask", info.interfaceMask)
            .EndObject();
    }
    json.Field("state", StateWord(info.state)).Field("reason", info.reason);
}

// Columns padded to their widest cell, two spaces apart.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length: the widths grow to the longest row so far, and new columns
        // start at zero.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                // The last cell of a row gets no padding. In a column 6 wide, a cell of 4
                // characters gets 6 - 4 + 2 = 4 spaces.
                line.append(widths[i] - row[i].size() + 2, ' ');
            }
        }
        // Empty cells at the end of a row leave the padding of the cells before them, which is
        // taken off here.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        std::cout << line << '\n';
    }
}

std::string InterfaceText(const Orvix::CameraInfo& info) {
    if (info.interfaceName.empty()) {
        return "";
    }
    return info.interfaceName + " (" + info.interfaceAddress + ", mask " + info.interfaceMask + ")";
}

// Six pairs of hex digits with separators between them make 17 characters, and the separators
// stand at indexes 2, 5, 8, 11 and 14. Colons and dashes may be mixed, since NormalMac turns both
// into colons.
bool ValidMac(const std::string& text) {
    if (text.size() != 17) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool separator = i % 3 == 2;
        if (separator ? (text[i] != ':' && text[i] != '-')
                      : std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

// Gives two spellings of one MAC address the same text, so that they compare equal: "AB-CD"
// becomes "ab:cd". It checks nothing itself; RunForceIp passes the typed address through ValidMac
// first.
std::string NormalMac(std::string text) {
    for (char& c : text) {
        c = c == '-' ? ':' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

// One discovery feeds either output. Finding no camera is no error: the JSON then holds an empty
// array, the text says so, and both exit with kDone.
int RunList(const Arguments& arguments) {
    const std::vector<Orvix::CameraInfo> cameras = Discover();
    if (arguments.Has("--json")) {
        JsonWriter json;
        json.BeginObject().Key("cameras").BeginArray();
        for (const Orvix::CameraInfo& info : cameras) {
            CameraJson(json, info);
            json.EndObject();
        }
        json.EndArray().EndObject();
        std::cout << json.Text();
        return kDone;
    }
    if (cameras.empty()) {
        std::cout << "no camera found\n";
        return kDone;
    }
    std::vector<std::vector<std::string>> rows{
        {"SERIAL", "MODEL", "TRANSPORT", "ADDRESS", "INTERFACE", "STATE", "USER ID", "ID"}};
    for (const Orvix::CameraInfo& info : cameras) {
        rows.push_back({info.serial, info.model, TransportText(info.transport), info.address,
                        info.interfaceName, StateText(info.state), info.userId,
                        Orvix::ToString(info.guid)});
    }
    PrintTable(rows);
    // The reasons follow the table, one line for each camera that is not available, so that they
    // do not widen a column.
    for (const Orvix::CameraInfo& info : cameras) {
        if (info.state != Orvix::CameraState::Available) {
            std::cout << CameraName(info) << ": " << StateText(info.state) << ": " << info.reason
                      << '\n';
        }
    }
    return kDone;
}

// An unknown or ambiguous name ends the command, because FindCamera throws outside the try block.
// A camera that cannot be opened does not: what discovery knows is still printed, with the reason
// in place of the device's own fields.
int RunInfo(const Arguments& arguments) {
    const std::vector<Orvix::CameraInfo> cameras = Discover();
    const Orvix::CameraInfo info = FindCamera(cameras, arguments.positional[0]);
    // What only the device says of itself; it answers read-only even to a camera in use.
    std::unique_ptr<Orvix::Camera> camera;
    std::string why;
    try {
        camera = OpenCamera(info, Orvix::AccessMode::ReadOnly);
    } catch (const std::exception& e) {
        why = e.what();
    }
    std::string version, manufacturer;
    if (camera != nullptr) {
        version = camera->DeviceVersion();
        manufacturer = camera->DeviceManufacturerInfo();
    }
    if (arguments.Has("--json")) {
        JsonWriter json;
        CameraJson(json, info);
        json.Key("device");
        if (camera != nullptr) {
            json.BeginObject()
                .Field("version", version)
                .Field("manufacturerInfo", manufacturer)
                .EndObject();
        } else {
            json.Null();
        }
        // Written in both cases: empty when the device was opened, else the reason why "device" is
        // null.
        json.Field("deviceReason", why);
        json.EndObject();
        std::cout << json.Text();
        return kDone;
    }
    const std::vector<std::pair<std::string, std::string>> lines{
        {"id", Orvix::ToString(info.guid)},
        {"transport", TransportText(info.transport)},
        {"vendor", info.vendor},
        {"model", info.model},
        {"serial", info.serial},
        {"user id", info.userId},
        {"address", info.address},
        {"MAC address", info.macAddress},
        {"interface", InterfaceText(info)},
        {"state", StateText(info.state) + (info.reason.empty() ? "" : ": " + info.reason)},
        {"device version", camera != nullptr ? version : "(cannot be read: " + why + ")"},
        {"manufacturer info", camera != nullptr ? manufacturer : "(cannot be read: " + why + ")"}};
    for (const auto& [key, value] : lines) {
        std::string label = key + ":";
        // The longest label, "manufacturer info:", has 18 characters, so 19 leaves at least one
        // space before the value. A longer label would be cut by the resize.
        label.resize(19, ' ');
        std::cout << label << value << '\n';
    }
    return kDone;
}

int RunWatch(const Arguments& /*arguments*/) {
    // Blocked before the watch's thread starts, so that the signal comes to sigwait alone.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::unique_ptr<Orvix::CameraWatch> watch =
        Orvix::WatchCameras([](const Orvix::CameraInfo& info, Orvix::CameraEvent event) {
            // The callback prints while the command's own thread waits in sigwait. std::endl
            // flushes each event, so that a reader at the other end of a pipe sees it at once.
            std::cout << (event == Orvix::CameraEvent::Arrived ? "arrived  " : "departed ")
                      << CandidateLine(info) << "  " << StateText(info.state) << std::endl;
        });
    int signal = 0;
    sigwait(&stop, &signal);
    watch.reset();
    return kDone;
}

// The arguments are checked before discovery runs, so a mistyped one is told with the usage and
// without waiting for the network. What depends on the cameras found is a Refusal instead.
int RunForceIp(const Arguments& arguments) {
    const std::string mac = arguments.positional[0];
    const std::string address = arguments.positional[1];
    // Only takes ParseIpv4's result; the addresses are passed on as the text that was typed.
    std::uint32_t parsed = 0;
    if (!ValidMac(mac)) {
        throw UsageError("\"" + mac + "\" is no MAC address (01:23:45:67:89:ab)");
    }
    for (const std::string option : {"--mask", "--gateway"}) {
        if (arguments.Has(option) && !ParseIpv4(arguments.Value(option, ""), parsed)) {
            throw UsageError(option + " \"" + arguments.Value(option, "") +
                             "\" is no dotted IPv4 address");
        }
    }
    if (!ParseIpv4(address, parsed)) {
        throw UsageError("\"" + address + "\" is no dotted IPv4 address");
    }
    const std::vector<Orvix::CameraInfo> cameras = Discover();
    const Orvix::CameraInfo* found = nullptr;
    std::string known;
    for (const Orvix::CameraInfo& info : cameras) {
        // A camera without a MAC address can neither match nor help in the list of candidates.
        if (info.macAddress.empty()) {
            continue;
        }
        known += "\n  " + info.macAddress + "  " + CandidateLine(info);
        if (NormalMac(info.macAddress) == NormalMac(mac)) {
            // Points into cameras, which must stay unchanged until the last use of found below.
            found = &info;
        }
    }
    if (found == nullptr) {
        throw Refusal("no GigE Vision camera of MAC " + mac + " answered discovery" +
                      (known.empty() ? "" : "; the cameras found:" + known));
    }
    // Without --mask the camera gets the mask of the interface that heard it, which puts both
    // under the same mask. If discovery did not learn that one either, the user has to give it.
    const std::string mask = arguments.Value("--mask", found->interfaceMask);
    if (mask.empty()) {
        throw Refusal("the interface of " + mac + " is not known: give --mask");
    }
    const std::string gateway = arguments.Value("--gateway", "0.0.0.0");
    try {
        Orvix::ForceCameraAddress(*found, NormalMac(mac), address, mask, gateway);
    } catch (const std::exception& e) {
        throw Refusal(mac + ": " + e.what());
    }
    std::cout << mac << " (" << CameraName(*found) << ") answers at " << address << " now, mask "
              << mask << ", until it restarts\n";
    return kDone;
}

}  // namespace OrvixTool
