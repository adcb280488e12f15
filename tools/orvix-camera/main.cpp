// orvix-camera: the camera library's cameras from a shell, for machines without a display.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"

namespace OrvixTool {

namespace {

// Turns a command line into a call of one subcommand and an exit status, with a single static
// table driving the help, the argument checks and the dispatch. main answers a missing command,
// help and version requests itself, then looks the first word up in that table and hands the
// remaining words to Run. Run parses them by the entry's option rules, checks the number of
// positional arguments, calls the entry's function, and turns exceptions into an error message and
// a status. What the user asked for goes to stdout, while complaints and the help that follows a
// usage error go to stderr.
const std::vector<OptionRule> kJson{{"--json", false}};

// The subcommands in the order the help lists them.
const std::vector<Command>& Commands() {
    // Built once, on the first call, and kept until the program ends. In an entry, the two numbers
    // before the function are the least and the most positional arguments, CAMERA included: get
    // has 2 and kMany, so a camera and at least one feature. The bool in an option rule is true
    // for options that the help shows with a value, such as -n N, and false for a bare switch such
    // as --json. Synopsis, help text, rules and bounds are separate fields that nothing
    // cross-checks, so change them together.
    static const std::vector<Command> commands{
        {"list", "[--json]", "the cameras found, with their state and why one cannot be opened",
         "Lists every camera discovery finds: serial, model, transport, address, the interface "
         "that heard it,\nits state (available, in use, other subnet, unreachable, no access) and "
         "user id; then, for each\ncamera that cannot be opened, why.\n\n"
         "  --json   the list as JSON (see the manual page)\n",
         kJson, 0, 0, RunList},
        {"info", "CAMERA [--json]", "a camera's identity, address, interface and state",
         "Shows what discovery knows of CAMERA and what the device says of itself (its version "
         "and\nmanufacturer info, read without taking control).\n\n"
         "  --json   as JSON (see the manual page)\n",
         kJson, 1, 1, RunInfo},
        {"get",
         "CAMERA FEATURE...",
         "feature values, one a line",
         "Reads each FEATURE (a standard name such as ExposureTime, or any feature of the device's "
         "tree\nby its own name) and prints its value, one a line in the order asked; a feature "
         "that cannot\nbe read leaves its line empty and says why on stderr. The camera is opened "
         "read-only.\n",
         {},
         2,
         kMany,
         RunGet},
        {"set",
         "CAMERA FEATURE=VALUE...",
         "write features, saying each clamp or refusal",
         "Writes each FEATURE=VALUE in the order given and prints each as the camera reads it "
         "back.\nA value the camera clamped or rounded, or refused, is said on stderr, and the "
         "exit status\nis 1. FEATURE= (no value) executes a command feature.\n",
         {},
         2,
         kMany,
         RunSet},
        {"features", "CAMERA [--json]", "the device's feature tree",
         "Lists every category and feature of the device's tree, as the library's ListFeatures "
         "gives\nit: type, access now, range and step, enumeration entries, locks.\n\n"
         "  --json   as JSON (see the manual page)\n",
         kJson, 1, 1, RunFeatures},
        {"xml",
         "CAMERA",
         "the device's description document, to stdout",
         "Writes the GenICam XML description the device gave, byte for byte, to stdout. A "
         "simulated\ncamera has none.\n",
         {},
         1,
         1,
         RunXml},
        {"save",
         "CAMERA FILE",
         "the camera's settings to a file",
         "Saves every writable feature with a value to FILE, one \"Name = value\" a line, and "
         "says\nhow many; what could not be saved is said on stderr.\n",
         {},
         2,
         2,
         RunSave},
        {"load",
         "CAMERA FILE",
         "settings from a file, with the report",
         "Loads FILE into the camera (selectors, modes and the region in their order, then the "
         "rest),\nreads every value back and says on stderr each feature refused, clamped or "
         "missing; the\nexit status is 1 unless the camera now holds what the file says.\n",
         {},
         2,
         2,
         RunLoad},
        {"grab",
         "CAMERA [-n N] [-o DIR] [--format png|raw]",
         "frames to files",
         "Grabs N complete frames (1 unless told) into DIR (the current directory unless told, "
         "made if\nneeded) as frame-0001.png, frame-0002.png, ... and prints each path. Raw files "
         "hold the frame's\nbytes after a six-line text header. Incomplete frames are passed "
         "over and said on stderr.\n\n"
         "  -n N             the number of frames\n"
         "  -o DIR           where the files go\n"
         "  --format FORMAT  png (the default) or raw\n",
         {{"-n", true}, {"-o", true}, {"--format", true}},
         1,
         1,
         RunGrab},
        {"record",
         "CAMERA -o DIR (--frames N | --seconds S) [--format raw|png|tiff]",
         "every frame for a count or a time, into a recording",
         "Records every frame of CAMERA into DIR (made if missing; one that holds anything is "
         "refused)\nuntil N frames are written or S seconds have passed, then prints the report: "
         "frames and\nbytes written, frames not written and why, and why it ended. DIR holds "
         "index.txt, one line a\nframe (see the manual page), and frames.raw, or one PNG or TIFF "
         "file a frame. SIGINT (Ctrl-C)\nor SIGTERM stops it early, with the report. The exit "
         "status "
         "is 1 when a frame was not\nwritten or the recording ended on a failure.\n\n"
         "  -o DIR           where the recording goes\n"
         "  --frames N       the number of frames\n"
         "  --seconds S      how long to record\n"
         "  --format FORMAT  raw (the default), png or tiff\n",
         {{"-o", true}, {"--frames", true}, {"--seconds", true}, {"--format", true}},
         1,
         1,
         RunRecord},
        {"watch",
         "",
         "cameras arriving and departing, until interrupted",
         "Prints a line for each camera that arrives or departs, the cameras present first, "
         "until\nSIGINT (Ctrl-C) or SIGTERM ends it with status 0.\n",
         {},
         0,
         0,
         RunWatch},
        {"force-ip",
         "MAC ADDRESS [--mask M] [--gateway G]",
         "give a GigE Vision camera an address until it restarts",
         "Sends the camera of MAC (01:23:45:67:89:ab) the address ADDRESS with GigE Vision's "
         "FORCEIP,\non the interface that heard it, and waits until it answers there. The mask is "
         "that\ninterface's unless told; the gateway 0.0.0.0.\n\n"
         "  --mask M     the subnet mask, dotted\n"
         "  --gateway G  the default gateway, dotted\n",
         {{"--mask", true}, {"--gateway", true}},
         2,
         2,
         RunForceIp},
        {"doctor", "[CAMERA] [--json]", "check the host's network and each GigE Vision camera",
         "Checks, for each interface with GigE Vision cameras (or the named camera's), whether it "
         "is up,\nits MTU, net.core.rmem_max, reverse-path filtering and its link speed against "
         "the cameras'\nbandwidth; and for each camera (or the one named) its subnet, whether "
         "another application\ncontrols it, the largest packet that arrives and a short test "
         "stream. Each check is one line:\nok, warn, fail or cannot check, with what fixes it. "
         "The exit status is 1 when a check fails.\n\n"
         "  --json   as JSON (see the manual page)\n",
         kJson, 0, 1, RunDoctor},
    };
    // A reference is enough because the table is static, so loops over it can keep references to
    // its entries.
    return commands;
}

// The caller picks the stream: stdout when help was requested, stderr when it accompanies a usage
// error.
void ToolHelp(std::ostream& out) {
    out << "usage: orvix-camera COMMAND [ARGUMENTS]\n"
           "       orvix-camera COMMAND --help\n\n"
           "Cameras of the Orvix camera library from a shell. CAMERA is an identifier, a serial "
           "number,\na user id or an IP address; a name that is unknown or names several cameras "
           "is refused,\nlisting the candidates.\n\nCommands:\n";
    for (const Command& command : Commands()) {
        // Indent and name are padded to 12 columns so that the summaries line up: "  list" has 6
        // characters and gains 6 spaces, "  force-ip" has 10 and gains 2. resize also truncates,
        // so a name longer than 10 characters would lose its end here, and one of exactly 10 would
        // touch its summary.
        std::string name = std::string("  ") + command.name;
        name.resize(12, ' ');
        out << name << command.summary << '\n';
    }
    out << "\nExit status: 0 done, 1 refused or partly done, 2 usage error.\n"
           "See orvix-camera(1).\n";
}

// The separating space is added only when there is a synopsis, which avoids a trailing blank. No
// newline is included; callers add one, or two before the help text.
std::string UsageLine(const Command& command) {
    return std::string("usage: orvix-camera ") + command.name +
           (command.synopsis[0] != '\0' ? " " : "") + command.synopsis;
}

// words holds what followed the command name. The result becomes the exit status of the process.
int Run(const Command& command, const std::vector<std::string>& words) {
    SetCommandName(command.name);
    // Help is looked for before parsing, so "grab --help" works although CAMERA is missing. The
    // scan does not know which options take values, so -h or --help counts anywhere before a "--";
    // after it, such words are left to the parser.
    for (const std::string& word : words) {
        if (word == "--") {
            break;
        }
        if (word == "--help" || word == "-h") {
            std::cout << UsageLine(command) << "\n\n" << command.help;
            return kDone;
        }
    }
    try {
        // Parsing comes before counting because only positional arguments are bounded: "grab cam
        // -n 5" has one, not three. It sits inside the try so that a UsageError from parsing gets
        // the same treatment as one thrown below.
        const Arguments arguments = ParseArguments(words, command.options);
        const std::size_t count = arguments.positional.size();
        if (count < command.minPositional) {
            throw UsageError("too few arguments");
        }
        // maxPositional is also the index of the first surplus argument, and count being greater
        // guarantees it exists. For "info a b" the count is 2 and the maximum 1, so positional[1],
        // "b", is quoted.
        if (count > command.maxPositional) {
            throw UsageError("too many arguments: \"" +
                             arguments.positional[command.maxPositional] + "\"");
        }
        // Called inside the try, so a command can report failure by throwing as well as by its
        // return value.
        return command.run(arguments);
    } catch (const UsageError& e) {
        // Handlers are tried in order, so this one has to stay ahead of the general one to add the
        // usage line and return kUsage. It also covers a UsageError thrown by the command itself.
        TellError(e.what());
        std::cerr << UsageLine(command) << "\n";
        return kUsage;
    } catch (const std::exception& e) {
        // The arguments were acceptable but the work failed, so the message appears without the
        // usage line.
        TellError(e.what());
        return kRefused;
    }
}

}  // namespace

}  // namespace OrvixTool

int main(int argc, char** argv) {
    using namespace OrvixTool;
    // This check must precede the read of argv[1] below.
    if (argc < 2) {
        ToolHelp(std::cerr);
        return kUsage;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        // "help grab" and "--help grab" print the same text as "grab --help". A name not in the
        // table falls through to the general help, still with kDone, and words after the name are
        // ignored.
        if (argc > 2) {
            for (const Command& command : Commands()) {
                if (command.name == std::string(argv[2])) {
                    std::cout << UsageLine(command) << "\n\n" << command.help;
                    return kDone;
                }
            }
        }
        ToolHelp(std::cout);
        return kDone;
    }
    if (first == "--version") {
        // The literals are joined at compile time, so ORVIX_TOOL_VERSION has to be defined as a
        // string literal.
        std::cout << "orvix-camera " ORVIX_TOOL_VERSION "\n";
        return kDone;
    }
    // Names must match exactly; abbreviations are not accepted.
    for (const Command& command : Commands()) {
        if (first == command.name) {
            // With no words after the command, argc is 2 and both pointers are equal, giving an
            // empty vector.
            return Run(command, std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    std::cerr << "orvix-camera: unknown command \"" << first << "\"\n";
    ToolHelp(std::cerr);
    return kUsage;
}
