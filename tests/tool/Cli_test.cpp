// orvix-camera as a shell runs it: usage, help, camera names, features, settings files, frames,
// JSON and the watch, against fake GigE Vision cameras and stand-ins in the private namespace.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GvcpResponder.h"
#include "OrvixCamera.h"
#include "ToolFixture.h"

namespace {

using OrvixToolTest::Json;
using OrvixToolTest::ToolOnFakes;
using OrvixToolTest::ToolResult;

// The help test walks this list, so a command missing from it gets no check that the tool's own
// help names it or that it has a usage text.
const std::vector<std::string> kCommands{"list",  "info",     "get",   "set",  "features",
                                         "xml",   "save",     "load",  "grab", "record",
                                         "watch", "force-ip", "doctor"};

// Reads in binary so that bytes such as the PNG signature's \r\n come back unchanged. A file that
// can't be opened yields an empty string and not an error, so a caller's test of how the text
// starts is what fails.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// No camera GV01 is started here, and the status wanted is 2, not the 1 that a camera not found
// gives in the tests below. The arguments must therefore be judged before any camera is looked
// for.
TEST_F(ToolOnFakes, UsageErrorsExitTwoWithTheCommandsUsage) {
    struct Case {
        std::vector<std::string> arguments;
        // A part of the error text, searched for anywhere in stderr, so wording around it may
        // change freely.
        const char* said;
    };
    // Each row breaks one rule of the command line. Numbers must be used up whole, so "3x" and
    // "2s" are refused and not read as 3 and 2. Counts start at 1, so 0 is refused. A recording
    // needs exactly one of its two ends: neither and both give the same message. The first MAC
    // address has five bytes where six are needed, and 300 is past what one part of an IPv4
    // address can hold.
    const Case cases[] = {
        {{}, "usage: orvix-camera COMMAND"},
        {{"recrod", "GV01"}, "unknown command \"recrod\""},
        {{"list", "extra"}, "too many arguments: \"extra\""},
        {{"list", "--bogus"}, "unknown option --bogus"},
        {{"list", "--json=yes"}, "--json takes no value"},
        {{"get"}, "usage: orvix-camera get CAMERA FEATURE..."},
        {{"get", "GV01"}, "too few arguments"},
        {{"set", "GV01", "Width"}, "\"Width\" is not FEATURE=VALUE"},
        {{"set", "GV01", "=5"}, "\"=5\" is not FEATURE=VALUE"},
        {{"grab", "GV01", "-n"}, "-n needs a value"},
        {{"grab", "GV01", "-n", "0"}, "-n takes a count of frames from 1 up"},
        {{"grab", "GV01", "-n", "3x"}, "-n takes a count"},
        {{"grab", "GV01", "--format", "jpeg"}, "--format is png or raw"},
        {{"record", "GV01", "--frames", "3"}, "-o DIR is needed"},
        {{"record", "GV01", "-o", "d"}, "one of --frames N and --seconds S is needed"},
        {{"record", "GV01", "-o", "d", "--frames", "3", "--seconds", "1"}, "one of --frames N"},
        {{"record", "GV01", "-o", "d", "--frames", "0"}, "--frames takes a count of frames"},
        {{"record", "GV01", "-o", "d", "--seconds", "-1"}, "--seconds takes a time"},
        {{"record", "GV01", "-o", "d", "--seconds", "2s"}, "--seconds takes a time"},
        {{"record", "GV01", "-o", "d", "--frames", "3", "--format", "jpeg"},
         "--format is raw, png or tiff"},
        {{"force-ip", "00:11:22:33:44", "127.0.0.8"}, "is no MAC address"},
        {{"force-ip", "00:11:22:33:44:55", "127.0.0.300"}, "is no dotted IPv4 address"},
        {{"force-ip", "00:11:22:33:44:55", "127.0.0.8", "--mask", "255.0"}, "--mask \"255.0\""},
        {{"doctor", "a", "b"}, "too many arguments"},
    };
    for (const Case& c : cases) {
        const ToolResult result = Tool(c.arguments);
        // The joined arguments serve only as the label of a failure, to tell which row it was.
        std::string line;
        for (const std::string& a : c.arguments) {
            line += a + " ";
        }
        EXPECT_EQ(result.status, 2) << line << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << line << "\n" << result.err;
        // Whatever the specific complaint, a usage line comes with it, either the tool's own or
        // that of the command.
        EXPECT_NE(result.err.find("usage: orvix-camera"), std::string::npos) << line;
        // Errors go to stderr alone, so a script that captures stdout never takes an error text
        // for data.
        EXPECT_EQ(result.out, "") << line;
    }
}

TEST_F(ToolOnFakes, EveryCommandHasHelp) {
    const ToolResult tool = Tool({"--help"});
    EXPECT_EQ(tool.status, 0);
    for (const std::string& command : kCommands) {
        // The line break and two spaces before the name and the space after it pin an entry of the
        // command list. Without them a short name such as "get" or "set" could be found inside
        // some other word of the help.
        EXPECT_NE(tool.out.find("\n  " + command + " "), std::string::npos) << command;
        // The loop takes its element type from the first list, which is why that one is spelled
        // out. The two plain braced lists after it give no type to deduce.
        for (const std::vector<std::string>& asked :
             {std::vector<std::string>{command, "--help"}, {"help", command}, {command, "-h"}}) {
            const ToolResult help = Tool(asked);
            EXPECT_EQ(help.status, 0) << command;
            // rfind with position 0 can match only at the very start, so comparing with 0 means
            // "begins with". The same idiom is used throughout these tests.
            EXPECT_EQ(help.out.rfind("usage: orvix-camera " + command, 0), 0u) << help.out;
            // Help that was asked for is output, not an error: it goes to stdout with status 0,
            // the reverse of the usage errors above.
            EXPECT_EQ(help.err, "") << command;
        }
    }
}

// One camera has a serial, an address, a user id and an identifier that each single it out. Two
// more share a serial, so that name must be refused and both listed.
TEST_F(ToolOnFakes, CameraNamesResolveOrAreRefusedListingTheCandidates) {
    ASSERT_NE(Fake("127.0.0.2", "ORVX-A", "left"), nullptr);
    // Two stand-ins of one serial, told apart by their models, hence their identifiers.
    const OrvixCameraTest::GvcpResponder one("127.0.0.8", "127.0.0.8", "255.0.0.0", "ORVX-DUP",
                                             OrvixCameraTest::GvcpResponder::Answer::Whole, 0x58,
                                             OrvixCameraTest::GvcpResponder::Force::Moves,
                                             "Orvix Test", "First");
    // The serial is the same as the first's, while the address, the byte 0x59 and the model name
    // differ.
    const OrvixCameraTest::GvcpResponder two("127.0.0.9", "127.0.0.9", "255.0.0.0", "ORVX-DUP",
                                             OrvixCameraTest::GvcpResponder::Answer::Whole, 0x59,
                                             OrvixCameraTest::GvcpResponder::Force::Moves,
                                             "Orvix Test", "Second");
    // If one of the two were not answering, "ORVX-DUP" would name a single camera and the row that
    // expects a refusal would fail for a misleading reason.
    ASSERT_TRUE(one.Running() && two.Running());
    // The identifier is taken from the tool's own listing and not written out here, so the test
    // doesn't depend on how identifiers are put together.
    const Json listed = Parsed(Tool({"list", "--json"}));
    std::string id;
    for (const Json& camera : listed["cameras"].items) {
        if (camera["serial"].text == "ORVX-A") {
            id = camera["id"].text;
        }
    }
    // Stops here because an empty identifier would turn two of the rows below into lookups of an
    // empty name.
    ASSERT_FALSE(id.empty());
    std::string upperId = id;
    for (char& c : upperId) {
        // The cast to unsigned char is needed because toupper is undefined for a negative char
        // other than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Case {
        std::string name;
        int status;
        std::vector<std::string> said;  // in stdout for 0, in stderr otherwise
    };
    // The upper-case identifier must find the same camera, so its letters' case doesn't matter. A
    // name that fits nothing gets the cameras that were found, and a name that fits two gets those
    // two with model and address to choose between. The last row is a well-formed address at which
    // no camera answers: it is refused like any other unknown name.
    const Case cases[] = {
        {"ORVX-A", 0, {"serial:            ORVX-A", "address:           127.0.0.2"}},
        {"127.0.0.2", 0, {"serial:            ORVX-A"}},
        {"left", 0, {"user id:           left"}},
        {id, 0, {"id:                " + id}},
        {upperId, 0, {"serial:            ORVX-A"}},
        {"ORVX-DUP",
         1,
         {"\"ORVX-DUP\" names 2 cameras", "ORVX-DUP  First  at 127.0.0.8",
          "ORVX-DUP  Second  at 127.0.0.9"}},
        {"nobody",
         1,
         {"no camera \"nobody\"; the cameras found:", "ORVX-A  Fake  at 127.0.0.2",
          "ORVX-DUP  First"}},
        {"127.0.0.3", 1, {"no camera \"127.0.0.3\""}},
    };
    for (const Case& c : cases) {
        const ToolResult result = Tool({"info", c.name});
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.err;
        for (const std::string& said : c.said) {
            const std::string& where = c.status == 0 ? result.out : result.err;
            EXPECT_NE(where.find(said), std::string::npos) << c.name << ": " << said << "\n"
                                                           << where;
        }
    }
}

// The steps run in order against one fake camera and each depends on the state the earlier ones
// left, so a step can't be moved, added or dropped without tracing the values again.
TEST_F(ToolOnFakes, GetSetSaveLoadRoundTrip) {
    ASSERT_NE(Fake("127.0.0.2", "ORVX-RT"), nullptr);
    const std::string file = (m_dir / "settings.cfg").string();
    struct Step {
        std::vector<std::string> arguments;
        int status;
        // Only the start of stdout is compared, which leaves room for text after "saved " and
        // "loaded ". An empty string matches any output, so those rows check status and errors
        // only.
        const char* out;
        const char* err;  // text the errors hold; null for none
    };
    // The camera starts at 512 by 512 in Mono8. Width 320, height 240 and exposure 20000 are set
    // and saved, then width goes to 640 and the format to Mono16. Loading must bring back 320 and
    // Mono8. Later, exposure 1e12 is clamped to 10000000 while width 99999 is refused, so width
    // stays 320 and only height 200 is written beside the exposure. The last get shows this, with
    // an empty line in place of the missing feature so that the values keep their positions.
    const Step steps[] = {
        {{"get", "ORVX-RT", "Width", "Height", "PixelFormat"}, 0, "512\n512\nMono8\n", nullptr},
        {{"set", "ORVX-RT", "Width=320", "Height=240", "ExposureTime=20000"},
         0,
         "Width = 320\nHeight = 240\nExposureTime = 20000\n",
         nullptr},
        {{"save", "ORVX-RT", file}, 0, "saved ", nullptr},
        {{"set", "ORVX-RT", "Width=640", "PixelFormat=Mono16"}, 0, "Width = 640\n", nullptr},
        {{"get", "ORVX-RT", "Width", "PixelFormat"}, 0, "640\nMono16\n", nullptr},
        {{"load", "ORVX-RT", file}, 0, "loaded ", nullptr},
        {{"get", "ORVX-RT", "Width", "Height", "ExposureTime", "PixelFormat"},
         0,
         "320\n240\n20000\nMono8\n",
         nullptr},
        // Each clamp, refusal and missing feature is said, and the rest still written.
        {{"set", "ORVX-RT", "ExposureTime=1e12", "Width=99999", "Nope=1", "Height=200"},
         1,
         "ExposureTime = 10000000\nHeight = 200\n",
         "ExposureTime: clamped: asked for 1e12, the camera has 10000000"},
        {{"set", "ORVX-RT", "Width=99999"}, 1, "", "Width: refused:"},
        {{"set", "ORVX-RT", "Nope=1"}, 1, "", "Nope: the camera has no such feature"},
        {{"get", "ORVX-RT", "Width", "Nope", "Height"},
         1,
         "320\n\n200\n",
         "Nope: the camera has no such feature"},
        {{"load", "ORVX-RT", (m_dir / "absent.cfg").string()}, 1, "", "absent.cfg"},
    };
    for (const Step& step : steps) {
        const ToolResult result = Tool(step.arguments);
        const std::string line = step.arguments[0] + " " + step.arguments.back();
        EXPECT_EQ(result.status, step.status) << line << "\n" << result.err;
        EXPECT_EQ(result.out.rfind(step.out, 0), 0u) << line << "\n" << result.out;
        // A step with no expected error must leave stderr wholly empty, so a stray warning on a
        // successful run fails here.
        if (step.err == nullptr) {
            EXPECT_EQ(result.err, "") << line;
        } else {
            EXPECT_NE(result.err.find(step.err), std::string::npos) << line << "\n" << result.err;
        }
    }
    // The file still holds 320, the width at the time of the save, although the camera went to 640
    // afterwards. The line breaks on both sides make this a whole line.
    EXPECT_NE(FileText(file).find("\nWidth = 320\n"), std::string::npos);
}

TEST_F(ToolOnFakes, GrabWritesEachFrameToAFileOfItsOwn) {
    ASSERT_NE(Fake("127.0.0.2", "ORVX-GRAB"), nullptr);
    struct Case {
        std::vector<std::string> format;
        const char* suffix;
        // The first bytes the file must have: the eight-byte PNG signature, or the text header of
        // a raw frame.
        std::string start;
    };
    // The first row passes no format at all, so it also fixes png as the default.
    const Case cases[] = {
        {{}, "png", std::string("\x89PNG\r\n\x1a\n", 8)},
        {{"--format", "raw"}, "raw", "ORVIX RAW FRAME\nwidth 512\nheight 512\nformat Mono8\n"},
    };
    for (const Case& c : cases) {
        // The test makes neither of the two lower directories, so grab must create the whole path
        // by itself.
        const std::filesystem::path dir = m_dir / c.suffix / "made";
        std::vector<std::string> arguments{"grab", "ORVX-GRAB", "-n", "3", "-o", dir.string()};
        arguments.insert(arguments.end(), c.format.begin(), c.format.end());
        const ToolResult result = Tool(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        std::string expected;
        std::set<std::string> files;
        for (int n = 1; n <= 3; ++n) {
            // Frames are numbered from 1 with four digits, frame-0001 to frame-0003. The fixed
            // "000" is right for one-digit numbers only, so a count past 9 would need real
            // padding.
            const auto path = dir / ("frame-000" + std::to_string(n) + "." + c.suffix);
            // Built in frame order, so the comparison with stdout checks the order of the printed
            // paths as well as their text.
            expected += path.string() + "\n";
            EXPECT_EQ(FileText(path).rfind(c.start, 0), 0u) << path;
        }
        // Counts whatever is in the directory, so a leftover temporary file or a fourth frame
        // fails too.
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            files.insert(entry.path().filename().string());
        }
        EXPECT_EQ(files.size(), 3u);
        // Not a terminal: the paths alone, no progress.
        EXPECT_EQ(result.out, expected);
    }
}

// record: a recording the library reads back, in each format, by a count or a time, and its
// report; a directory that holds anything is refused before anything is written.
TEST_F(ToolOnFakes, RecordWritesARecordingAndItsReport) {
    ASSERT_NE(Fake("127.0.0.2", "ORVX-REC"), nullptr);
    struct Case {
        std::vector<std::string> arguments;
        Orvix::RecordingFormat format;
        // The closing words of the report, which tell why the recording ended.
        const char* ended;
    };
    // The rows without a format expect Raw, so they pin record's default, which differs from
    // grab's png. The last row ends by time, so its number of frames isn't known beforehand.
    const Case cases[] = {
        {{"--frames", "4"}, Orvix::RecordingFormat::Raw, "the frames asked for were written"},
        {{"--frames", "2", "--format", "png"},
         Orvix::RecordingFormat::Png,
         "the frames asked for were written"},
        {{"--frames", "2", "--format", "tiff"},
         Orvix::RecordingFormat::Tiff,
         "the frames asked for were written"},
        {{"--seconds", "0.5"}, Orvix::RecordingFormat::Raw, "the time asked for passed"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each row needs a directory of its own, rec0 to rec3, because record refuses one that
        // already holds something.
        const std::string dir = (m_dir / ("rec" + std::to_string(n++))).string();
        std::vector<std::string> arguments{"record", "ORVX-REC", "-o", dir};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(arguments.back());
        const ToolResult result = Tool(arguments);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        const Orvix::Recording recording = Orvix::OpenRecording(dir);
        EXPECT_EQ(recording.Format(), c.format);
        // Must stop here when there is no frame, since frame 0 is read below.
        ASSERT_GT(recording.Count(), 0u);
        std::uint64_t bytes = 0;
        // Frame and byte totals are taken from the recording as read back. The report can then be
        // compared word for word even for the timed run, whose count varies.
        for (std::size_t i = 0; i < recording.Count(); ++i) bytes += recording.Entry(i).size;
        EXPECT_EQ(result.out, "recorded " + std::to_string(recording.Count()) + " frames, " +
                                  std::to_string(bytes) + " bytes, 0 not written into " + dir +
                                  ": " + c.ended + "\n");
        EXPECT_EQ(recording.Read(0).Width(), 512u);
    }
    // The loop asks only for more than no frames. Here the first row's recording is held to the
    // four it asked for.
    EXPECT_EQ(Orvix::OpenRecording((m_dir / "rec0").string()).Count(), 4u);

    const ToolResult again =
        Tool({"record", "ORVX-REC", "-o", (m_dir / "rec0").string(), "--frames", "1"});
    // The arguments are well formed, so this is a failed run with status 1 and not a usage error
    // with 2.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("is not empty"), std::string::npos) << again.err;
    // Still four frames: the refused run neither added to the earlier recording nor replaced it.
    EXPECT_EQ(Orvix::OpenRecording((m_dir / "rec0").string()).Count(), 4u);
}

// A recording without an end of its own ends on SIGINT or SIGTERM with its report, every frame
// written so far readable.
TEST_F(ToolOnFakes, RecordStopsOnItsSignalsWithTheReport) {
    ASSERT_NE(Fake("127.0.0.2", "ORVX-SIG"), nullptr);
    for (const int signal : {SIGINT, SIGTERM}) {
        // The signal's number in the name keeps the second round out of the first round's
        // directory, which would be refused as not empty.
        const std::string dir = (m_dir / ("sig" + std::to_string(signal))).string();
        // ToolProcess runs the tool alongside the test. Its 600 seconds lie far beyond the 30 the
        // test waits, so the signal is what ends the recording.
        OrvixToolTest::ToolProcess record(ORVIX_TOOL,
                                          {"record", "ORVX-SIG", "-o", dir, "--seconds", "600"});
        ASSERT_TRUE(record.Started());
        // Two frames' lines in the index: the recording is under way.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The index is opened anew in each round, so lines added since are seen, and the temporary
        // stream lives until the whole condition is evaluated. A file that doesn't exist yet
        // counts no lines. Counting line breaks leaves out a line that is only half written. After
        // 30 seconds the loop gives up, and the checks below fail instead of the test hanging.
        while (std::count(std::istreambuf_iterator<char>(std::ifstream(dir + "/index.txt").rdbuf()),
                          std::istreambuf_iterator<char>(), '\n') < 4 &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        record.Signal(signal);
        const ToolResult result = record.Finish();
        // Being stopped by a signal is a normal end for a recording, so the status is 0.
        EXPECT_EQ(result.status, 0) << signal << "\n" << result.err;
        const Orvix::Recording recording = Orvix::OpenRecording(dir);
        EXPECT_GE(recording.Count(), 2u);
        // Frames keep arriving until the signal takes effect, so the exact count is known only
        // from the recording itself.
        EXPECT_EQ(
            result.out.rfind("recorded " + std::to_string(recording.Count()) + " frames, ", 0), 0u)
            << result.out;
        EXPECT_NE(result.out.find(": stopped by a signal\n"), std::string::npos) << result.out;
    }
}

// On a terminal (script(1) gives it one), grab shows its progress in place and clears it.
TEST_F(ToolOnFakes, GrabShowsProgressOnATerminalOnly) {
    // Without script there is no terminal to offer the tool, so the test is skipped and not
    // failed.
    if (access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "script(1) is not installed";
    }
    ASSERT_NE(Fake("127.0.0.2", "ORVX-TTY"), nullptr);
    const std::string dir = (m_dir / "tty").string();
    // The command goes to script as one string that a shell splits, so the directory's path must
    // hold no spaces. The e in -qec hands on the tool's exit status, without which the check below
    // would see script's own. The session log goes to /dev/null.
    const ToolResult result = OrvixToolTest::RunTool(
        "/usr/bin/script",
        {"-qec", std::string(ORVIX_TOOL) + " grab ORVX-TTY -n 2 -o " + dir, "/dev/null"});
    // On a terminal the tool's stdout and stderr arrive as one stream, hence out is what a failure
    // prints.
    EXPECT_EQ(result.status, 0) << result.out;
    // The carriage return goes back to the start of the line and the escape sequence clears it, so
    // each progress text replaces the one before.
    EXPECT_NE(result.out.find("\r\033[Kgrabbing frame 1 of 2 from ORVX-TTY"), std::string::npos)
        << result.out;
    // The same clearing must come before the path, or the rest of a longer progress text would
    // stay behind it.
    EXPECT_NE(result.out.find("\r\033[K" + dir + "/frame-0002.png"), std::string::npos)
        << result.out;
}

TEST_F(ToolOnFakes, JsonOutputParsesBackWithItsDocumentedKeys) {
    ASSERT_NE(Fake("127.0.0.2", "ORVX-JSON", "named"), nullptr);
    // Whole key lists are compared, so a key added, dropped or renamed in the tool's JSON fails
    // until this list is changed with it.
    const std::vector<std::string> cameraKeys{"id",        "transport", "vendor",  "model",
                                              "serial",    "userId",    "address", "macAddress",
                                              "interface", "state",     "reason"};
    const Json list = Parsed(Tool({"list", "--json"}));
    ASSERT_EQ(list.Keys(), std::vector<std::string>{"cameras"});
    // Points into the parsed list, so that list must outlive its use.
    const Json* fake = nullptr;
    // The keys are checked on each camera listed, while values are checked on this test's own,
    // picked out by its serial.
    for (const Json& camera : list["cameras"].items) {
        EXPECT_EQ(camera.Keys(), cameraKeys);
        if (camera["serial"].text == "ORVX-JSON") {
            fake = &camera;
        }
    }
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ((*fake)["transport"].text, "gige");
    EXPECT_EQ((*fake)["state"].text, "available");
    EXPECT_EQ((*fake)["userId"].text, "named");
    EXPECT_EQ((*fake)["address"].text, "127.0.0.2");
    EXPECT_EQ((*fake)["interface"]["name"].text, "lo");
    EXPECT_EQ((*fake)["interface"]["mask"].text, "255.0.0.0");

    const Json info = Parsed(Tool({"info", "ORVX-JSON", "--json"}));
    // info gives the same keys as list and two more after them.
    std::vector<std::string> infoKeys = cameraKeys;
    infoKeys.insert(infoKeys.end(), {"device", "deviceReason"});
    EXPECT_EQ(info.Keys(), infoKeys);
    EXPECT_EQ(info["id"].text, (*fake)["id"].text);
    EXPECT_EQ(info["device"].Keys(), (std::vector<std::string>{"version", "manufacturerInfo"}));

    const Json features = Parsed(Tool({"features", "ORVX-JSON", "--json"}));
    // Each feature carries all these keys whatever its type, so an enumeration has "minimum" and
    // an integer has "entries". A reader of the JSON needn't test whether a key is there.
    const std::vector<std::string> featureKeys{
        "name",      "displayName", "description", "category",   "type", "access",
        "available", "locked",      "lockReason",  "visibility", "unit", "representation",
        "minimum",   "maximum",     "increment",   "entries"};
    std::set<std::string> seen;
    for (const Json& f : features["features"].items) {
        EXPECT_EQ(f.Keys(), featureKeys) << f["name"].text;
        seen.insert(f["name"].text);
        if (f["name"].text == "Width") {
            EXPECT_EQ(f["type"].text, "integer");
            EXPECT_EQ(f["access"].text, "read-write");
            EXPECT_EQ(f["category"].text, "Root/ImageFormatControl");
            // The limit is a JSON number and not text. It is also why a width of 99999 is refused
            // in the round trip above.
            EXPECT_EQ(f["maximum"].number, 2048);
        }
        if (f["name"].text == "PixelFormat") {
            EXPECT_EQ(f["type"].text, "enumeration");
            EXPECT_GE(f["entries"].items.size(), 2u);
        }
    }
    // The checks inside the loop run only when their feature turns up, so without this a listing
    // that lacks Width or PixelFormat would pass.
    for (const char* name : {"ImageFormatControl", "Width", "PixelFormat", "AcquisitionStart"}) {
        EXPECT_EQ(seen.count(name), 1u) << name;
    }
}

TEST_F(ToolOnFakes, XmlIsTheDevicesDocumentAndASimulatedCameraHasNone) {
    ArvGvFakeCamera* fake = Fake("127.0.0.2", "ORVX-XML");
    ASSERT_NE(fake, nullptr);
    std::size_t size = 0;
    const char* served =
        arv_fake_camera_get_genicam_xml(arv_gv_fake_camera_get_fake_camera(fake), &size);
    // Copied by length. The fake's count can include closing NUL characters, which the tool
    // doesn't print, so they are taken off before comparing.
    std::string document(served, size);
    while (!document.empty() && document.back() == '\0') {
        document.pop_back();
    }
    const ToolResult xml = Tool({"xml", "ORVX-XML"});
    EXPECT_EQ(xml.status, 0) << xml.err;
    // Byte for byte: xml adds no heading and no line break of its own, so its output can be saved
    // as the document.
    EXPECT_EQ(xml.out, document);

    // The variable is set for this run of the tool. The library answers an empty string for a
    // simulated camera, and the tool must turn that into an error with status 1 instead of
    // printing nothing and succeeding.
    const ToolResult simulated = Tool({"xml", "21030001"}, {"ORVIX_SIMULATED_CAMERAS=1"});
    EXPECT_EQ(simulated.status, 1);
    EXPECT_EQ(simulated.out, "");
    EXPECT_NE(simulated.err.find("21030001 has no description document"), std::string::npos)
        << simulated.err;
}

TEST_F(ToolOnFakes, WatchTellsArrivalsAndEndsCleanlyOnItsSignals) {
    for (const int signal : {SIGINT, SIGTERM}) {
        // The watch is started before the camera exists, so the camera has to be reported as an
        // arrival.
        OrvixToolTest::ToolProcess watch(ORVIX_TOOL, {"watch"});
        ASSERT_TRUE(watch.Started());
        // Made directly with Aravis, so the test holds the reference and decides when the camera
        // goes away.
        ArvGvFakeCamera* fake = arv_gv_fake_camera_new("127.0.0.3", "ORVX-WATCH");
        ASSERT_NE(fake, nullptr);
        const bool arrived =
            watch.WaitForLine("arrived  ORVX-WATCH  Fake  at 127.0.0.3", std::chrono::seconds(20));
        // Dropping the reference is what makes the camera depart. It happens whether or not the
        // arrival was seen, so the next round finds the address free.
        g_object_unref(fake);
        EXPECT_TRUE(arrived) << signal;
        // With no arrival there is no departure to wait for, and the test is spared another 20
        // seconds.
        if (arrived) {
            EXPECT_TRUE(watch.WaitForLine("departed ORVX-WATCH", std::chrono::seconds(20)))
                << signal;
        }
        watch.Signal(signal);
        const ToolResult result = watch.Finish();
        EXPECT_EQ(result.status, 0) << signal << "\n" << result.err;
        EXPECT_EQ(result.err, "") << signal;
    }
}

TEST_F(ToolOnFakes, ForceIpMovesTheCameraOfThatMacOnly) {
    const OrvixCameraTest::GvcpResponder moved("127.0.0.8", "192.168.5.10", "255.255.255.0",
                                               "ORVX-MOVE");
    ASSERT_TRUE(moved.Running());
    // This MAC address differs from the camera's in the last byte alone, 77 against 58, so a loose
    // comparison would move the wrong camera.
    const ToolResult unknown = Tool({"force-ip", "02:00:4f:52:56:77", "127.0.0.8"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no GigE Vision camera of MAC 02:00:4f:52:56:77"), std::string::npos)
        << unknown.err;
    EXPECT_NE(unknown.err.find("02:00:4f:52:56:58  ORVX-MOVE"), std::string::npos) << unknown.err;
    // The refused request must not have changed the camera.
    EXPECT_EQ(moved.Forced(), 0);

    // The mask is the interface's unless told.
    const ToolResult forced = Tool({"force-ip", "02:00:4F:52:56:58", "127.0.0.8"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out,
              "02:00:4F:52:56:58 (ORVX-MOVE) answers at 127.0.0.8 now, mask 255.0.0.0, until it "
              "restarts\n");
    EXPECT_EQ(moved.Forced(), 1);
    // A new listing shows the address the camera itself reports after the move, not just what
    // force-ip said.
    const Json list = Parsed(Tool({"list", "--json"}));
    for (const Json& camera : list["cameras"].items) {
        if (camera["serial"].text == "ORVX-MOVE") {
            EXPECT_EQ(camera["address"].text, "127.0.0.8");
        }
    }
}

}  // namespace
