// Settings files and frame files the host does not control: what the path holds, how large it
// is and what its lines hold are refused within bounds, and a failed write loses nothing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iomanip>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrvixCamera.h"
#include "files/FrameFiles.h"
#include "files/SafeFiles.h"
#include "files/SettingsText.h"

namespace {

namespace fs = std::filesystem;

// A directory of its own for each case: suites of other builds may run beside this one.
class CaseDir {
  public:
    // Built only inside a running test, since current_test_info() is null outside one. The suite
    // and test names of a parameterized case hold slashes, as in Paths/SettingsLoadRefuses, which
    // would make nested directories, so each becomes a dash. The process id keeps two runs of the
    // same case apart.
    CaseDir() {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : name) {
            if (c == '/') c = '-';
        }
        path_ = fs::path(testing::TempDir()) /
                ("orvix-files-" + std::to_string(::getpid()) + "-" + name);
        // An earlier process with the same id may have left its directory; a FIFO still in it
        // would make mkfifo fail, and stray names would spoil the listings the cases compare.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // A copy would share the path, and whichever object went first would remove the directory
    // under the other.
    CaseDir(const CaseDir&) = delete;
    CaseDir& operator=(const CaseDir&) = delete;
    ~CaseDir() {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test process.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // One level deep: a link is listed by its own name and nothing inside a subdirectory appears,
    // so a file written into the linked "folder" would not show here.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

  private:
    fs::path path_;
};

// Binary, so that the bytes compare exactly. A file that is missing or cannot be opened reads as
// the empty string, which differs from the old contents a failed save must keep.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the string by its length, so the NUL bytes of the line cases reach the file. The stream
// closes on return, before the call under test opens the path.
void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Repeated(const std::string& line, std::size_t times) {
    std::string text;
    text.reserve(line.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += line;
    return text;
}

// What a path holds before a load or a save.
enum class Holds { Fifo, Directory, LinkToDirectory, Device, Large, LongLine, ManyLines, Many };

// The name becomes part of the test's name, so it must be unique within its suite and hold only
// letters, digits and underscores. Make reads the device for Holds::Device alone; it is null in
// the other cases.
struct PathCase {
    const char* name;
    Holds holds;
    // For Device, the device itself.
    const char* device;
    // What the refusal says besides the path.
    const char* says;
};

// GoogleTest finds this by argument lookup. Without it a failure would print the struct's raw
// bytes, pointers included.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

// Makes what the case names; returns the path to hand to the call.
std::string Make(const PathCase& c, const CaseDir& dir) {
    const std::string path = dir / "settings.txt";
    switch (c.holds) {
        case Holds::Fifo:
            // Opening one end of a FIFO normally waits until the other end is opened, and no case
            // opens it: a load or save that simply opened the path would not come back.
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
            return path;
        case Holds::Directory:
            fs::create_directory(path);
            return path;
        case Holds::LinkToDirectory:
            // The link takes the path handed to the call and its target lies beside it, so a
            // save's listing has two entries, and the refusal must still name the link's path.
            fs::create_directory(dir / "folder");
            fs::create_directory_symlink(dir / "folder", path);
            return path;
        case Holds::Device:
            // This path lies outside the case's directory, which stays empty; the listings before
            // and after a save are then both empty.
            return c.device;
        case Holds::Large: {
            // Sparse: its size is over the cap without writing it.
            std::ofstream(path).close();
            fs::resize_file(path, Orvix::Detail::kSettingsFileBytes + 1);
            return path;
        }
        case Holds::LongLine:
            // The first line is a good one, so the refusal has to count to the second. That line
            // passes the cap by the 17 characters around the x's: the name, the equals sign, the
            // spaces and the two quotes.
            Write(path, "Gamma = 1\nDeviceUserID = \"" +
                            std::string(Orvix::Detail::kSettingsLineBytes, 'x') + "\"\n");
            return path;
        case Holds::ManyLines:
            // Two bytes a line: 100001 lines make 200002 bytes, far below the size cap, so only
            // the line count can refuse this file.
            Write(path, Repeated("#\n", Orvix::Detail::kSettingsLines + 1));
            return path;
        case Holds::Many:
            // Twelve bytes a line make 12000000 bytes, over both the size cap and the line cap;
            // the case expects the size to be the reason given.
            Write(path, Repeated("Gamma = 1.5\n", 1000000));
            return path;
    }
    return path;
}

// Lets a call blocked on a FIFO go on, so that a failing case fails instead of hanging.
void Unblock(const std::string& path, int mode) {
    // Opens the end opposite to the one the call waits for, which releases its open; closing it
    // again then ends the read or write. Without O_NONBLOCK this open could itself wait. Opening
    // for writing with no reader fails at once, hence the check of the descriptor.
    const int fd = ::open(path.c_str(), mode | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

// The call's refusal, or a failure if it returns or takes longer than any refusal could.
void ExpectRefusedAtOnce(const std::function<void()>& call, const std::string& path,
                         const char* says, int unblockMode) {
    // The call runs on a thread of its own so that this one can time it. The future waits for that
    // thread in get() and in its destructor, so a call left blocked would hang the test all the
    // same: that is why Unblock comes before get().
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting on " << path;
        Unblock(path, unblockMode);
    }
    try {
        // Rethrows here what the call threw on its thread; reaching the next line means it
        // returned without refusing.
        done.get();
        ADD_FAILURE() << "took " << path;
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        // The path must appear as it was handed in, even for a link. The bound on the length keeps
        // a reason from echoing the file, such as the overlong line.
        EXPECT_NE(what.find(path), std::string::npos) << what;
        EXPECT_NE(what.find(says), std::string::npos) << what;
        EXPECT_LT(what.size(), 400u) << what.substr(0, 400);
    } catch (const std::exception& e) {
        // Reached by exceptions outside the std::runtime_error family, such as std::bad_alloc from
        // reading too much. The narrower handler has to stand first, or this one would take the
        // refusals too.
        ADD_FAILURE() << "not a std::runtime_error: " << e.what();
    }
}

class SettingsLoadRefuses : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsLoadRefuses, AtOnceWithTheReason) {
    const CaseDir dir;
    const std::string path = Make(GetParam(), dir);
    Orvix::Camera camera(1);
    camera.Open();
    // A load waits for a writer, so the writing end is what releases it.
    ExpectRefusedAtOnce([&] { (void)camera.LoadSettings(path); }, path, GetParam().says, O_WRONLY);
    // 1.0 is the simulated camera's starting value. The million duplicates carry 1.5, so loading
    // even a part of that file would show here.
    EXPECT_DOUBLE_EQ(camera.GetGamma(), 1.0) << "nothing of a refused file is loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsLoadRefuses,
    testing::Values(
        PathCase{"FifoWithoutWriter", Holds::Fifo, nullptr, "a FIFO"},
        PathCase{"Directory", Holds::Directory, nullptr, "a directory"},
        PathCase{"LinkToDirectory", Holds::LinkToDirectory, nullptr, "a directory"},
        PathCase{"Zero", Holds::Device, "/dev/zero", "a device"},
        PathCase{"Urandom", Holds::Device, "/dev/urandom", "a device"},
        PathCase{"OverTheSize", Holds::Large, nullptr, "larger than 4194304 bytes"},
        PathCase{"OverTheLineLength", Holds::LongLine, nullptr, "line 2 "},
        PathCase{"OverTheLineCount", Holds::ManyLines, nullptr, "more than 100000 lines"},
        PathCase{"AMillionDuplicates", Holds::Many, nullptr, "larger than 4194304 bytes"}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

class SettingsSaveRefuses : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsSaveRefuses, AtOnceAndLeavesThePathAsItWas) {
    const CaseDir dir;
    const std::string path = Make(GetParam(), dir);
    // Taken after Make, so the FIFO, folder or link that the case itself puts there belongs to the
    // expected listing.
    const std::vector<std::string> before = dir.Names();
    Orvix::Camera camera(1);
    camera.Open();
    // A save waits for a reader, so here the reading end releases it.
    ExpectRefusedAtOnce([&] { (void)camera.SaveSettings(path); }, path, GetParam().says, O_RDONLY);
    EXPECT_EQ(dir.Names(), before) << "no file is left beside the path";
    std::string why;
    // Four bytes are exactly a 2 by 2 Mono8 frame, so the refusal comes from the path and not from
    // the frame. This writer returns false and fills in the reason where SaveSettings throws.
    const std::uint8_t frame[4] = {1, 2, 3, 4};
    EXPECT_FALSE(Orvix::SaveFrameRaw(path, frame, sizeof frame, 2, 2, "Mono8", &why));
    EXPECT_NE(why.find(GetParam().says), std::string::npos) << why;
    EXPECT_EQ(dir.Names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsSaveRefuses,
    testing::Values(PathCase{"FifoWithoutReader", Holds::Fifo, nullptr, "a FIFO"},
                    PathCase{"Directory", Holds::Directory, nullptr, "a directory"},
                    PathCase{"LinkToDirectory", Holds::LinkToDirectory, nullptr, "a directory"},
                    PathCase{"Null", Holds::Device, "/dev/null", "a device"}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// Lines a load refuses by their numbers, and what the camera has afterwards.
struct LineCase {
    const char* name;
    // A std::string rather than a literal's pointer, which would end at the first NUL and lose the
    // rest of the line.
    std::string file;
    // The line refused ("" for none) and what its reason says.
    const char* refused;
    const char* says;
    // The gamma after the load; 1.0 is what the camera starts with, so it means that no gamma line
    // took effect.
    double gamma;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class SettingsLoadLines : public testing::TestWithParam<LineCase> {};

TEST_P(SettingsLoadLines, RefuseByNumberAndLoadTheRest) {
    const LineCase& c = GetParam();
    const CaseDir dir;
    const std::string path = dir / "settings.txt";
    Write(path, c.file);
    Orvix::Camera camera(1);
    camera.Open();
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    // Asserted, since the next lines index the first entry.
    ASSERT_EQ(report.refused.size(), 1u);
    // For a refused line the feature field holds the path and the line's number, as in
    // settings.txt:2, not a feature's name.
    EXPECT_EQ(report.refused[0].feature, path + ":" + c.refused);
    EXPECT_NE(report.refused[0].reason.find(c.says), std::string::npos) << report.refused[0].reason;
    EXPECT_DOUBLE_EQ(camera.GetGamma(), c.gamma);
}

INSTANTIATE_TEST_SUITE_P(Lines, SettingsLoadLines,
                         testing::Values(
                             // Cut at the NUL, the name would be Gamma's.
                             LineCase{"NulInTheName", std::string("Gamma\0X = 2\n", 12), "1",
                                      "not a \"Name = value\"", 1.0},
                             LineCase{"NulInTheValue", std::string("Gamma = 2\0.5\n", 13), "1",
                                      "not a \"Name = value\"", 1.0},
                             LineCase{"NulInAComment", std::string("Gamma = 2\n# a\0b\n", 16), "2",
                                      "not a \"Name = value\"", 2.0},
                             LineCase{"SetAgainTheLastWins", "Gamma = 2\n# between\nGamma = 1.5\n",
                                      "1", "Gamma is set again on line 3", 1.5},
                             LineCase{"SetAgainKeepsTheLinesBefore",
                                      "Gamma = 2\nExposureTime = 100\nExposureTime = 200\n", "2",
                                      "ExposureTime is set again on line 3", 2.0}),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             return info.param.name;
                         });

// As many duplicates as the caps let through: each but the last refused, one write, no
// quadratic work.
TEST(SettingsInput, DuplicatesUpToTheCapsLoadOnceAndReportEveryOtherLine) {
    const CaseDir dir;
    const std::string path = dir / "settings.txt";
    const std::size_t lines = Orvix::Detail::kSettingsLines;
    // Exactly at the line cap: 99999 lines of 12 bytes and one of 10 make 1199998 bytes, below the
    // size cap, so the file is parsed in full.
    Write(path, Repeated("Gamma = 1.5\n", lines - 1) + "Gamma = 2\n");
    Orvix::Camera camera(1);
    camera.Open();
    const auto start = std::chrono::steady_clock::now();
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    // A generous bound: comparing each line with all the others would take some five thousand
    // million steps for 100000 lines.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_DOUBLE_EQ(camera.GetGamma(), 2.0);
    ASSERT_EQ(report.refused.size(), lines - 1);
    EXPECT_EQ(report.refused.back().feature, path + ":" + std::to_string(lines - 1));
    EXPECT_EQ(report.written, std::vector<std::string>{"Gamma"});
}

// A long value within the caps is quoted in a reason by its start only.
TEST(SettingsInput, AReasonQuotesALongValueByItsStart) {
    const CaseDir dir;
    const std::string path = dir / "settings.txt";
    // The 64 characters left free hold the "Gamma = " and "PixelFormat = " before the value, so
    // both lines pass the line cap and the value itself is what gets judged.
    const std::string value(Orvix::Detail::kSettingsLineBytes - 64, '7');
    Write(path, "Gamma = " + value + "\nPixelFormat = " + value + "\n");
    Orvix::Camera camera(1);
    camera.Open();
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    EXPECT_FALSE(report.Ok());
    // All three lists are searched, because the test does not fix whether such a value is refused
    // or clamped, only how its reason reads.
    for (const auto* issues : {&report.refused, &report.clamped, &report.missing}) {
        for (const Orvix::SettingsIssue& issue : *issues) {
            EXPECT_LT(issue.reason.size(), 400u) << issue.feature;
            EXPECT_EQ(issue.reason.find(value.substr(0, 100)), std::string::npos) << issue.feature;
        }
    }
}

TEST(SettingsInput, TheCapsAreInclusive) {
    using Orvix::Detail::ParseSettingsText;
    // A line of # is a comment whatever its length, so only the length decides. The newline is not
    // counted: the cap's own length passes, and one more # is refused.
    const std::string longest(Orvix::Detail::kSettingsLineBytes, '#');
    EXPECT_NO_THROW(ParseSettingsText(longest + "\n", "f"));
    EXPECT_THROW(ParseSettingsText(longest + "#\n", "f"), std::runtime_error);
    // Empty lines count towards the cap, and the last newline does not start a further line.
    EXPECT_NO_THROW(ParseSettingsText(Repeated("\n", Orvix::Detail::kSettingsLines), "f"));
    EXPECT_THROW(ParseSettingsText(Repeated("\n", Orvix::Detail::kSettingsLines + 1), "f"),
                 std::runtime_error);

    const CaseDir dir;
    const std::string path = dir / "capped";
    Write(path, std::string(1000, 'a'));
    EXPECT_EQ(Orvix::Detail::ReadRegularFile(path, 1000, "file").size(), 1000u);
    EXPECT_THROW(Orvix::Detail::ReadRegularFile(path, 999, "file"), std::runtime_error);
}

// Each writer, over a file that is there: a write the file size limit cuts short fails and
// leaves the old file whole, with no new file beside it; one that succeeds keeps its mode.
struct WriteCase {
    const char* name;
    // Whether the write is cut short.
    bool cut;
    // Returns whether the file was saved and fills in the reason if not, which gives the throwing
    // writer and the two returning bool one shape.
    std::function<bool(const std::string& path, std::string& why)> write;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class SaveOverwrites : public testing::TestWithParam<WriteCase> {};

// The limit applies to root too, and to any file system.
class FileSizeLimit {
  public:
    // The limit and the signal's handling belong to the whole process, so anything else that
    // writes a file is held to them too; keep the object's scope to the one write.
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
        // Over the limit a write fails with EFBIG rather than ending the process.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. A process without privileges may raise it again up to
        // the hard limit, but could not restore a lowered hard limit.
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lower), 0);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // The limit goes back first: with the signal's default action restored under the low limit, a
    // write in between could end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
};

TEST_P(SaveOverwrites, FailsWholeOrSucceedsWhole) {
    const WriteCase& c = GetParam();
    const CaseDir dir;
    const std::string path = dir / "target";
    const std::string old = "what was there\n";
    Write(path, old);
    // Mode 0640 is neither the usual 0644 of a new file nor the 0600 of a private temporary one,
    // so a replacement that did not carry the mode over would be seen below.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string why;
    bool written = false;
    {
        // The old text has 15 bytes, so the limit is 16: the old file fits and each writer's
        // output is cut. The block ends before the checks, which then run under the former limit.
        const FileSizeLimit limit(c.cut ? old.size() + 1 : RLIM_INFINITY);
        written = c.write(path, why);
    }
    EXPECT_EQ(written, !c.cut) << why;
    // A temporary file left behind, after failure or success, would be a second name here.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"target"});
    if (c.cut) {
        EXPECT_EQ(Read(path), old);
        EXPECT_NE(why.find(path), std::string::npos) << why;
    } else {
        EXPECT_NE(Read(path), old);
    }
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

bool SaveSettings(const std::string& path, std::string& why) {
    Orvix::Camera camera(1);
    camera.Open();
    // The camera is opened outside the try, so a failure to open it is not taken for a failed
    // save.
    try {
        (void)camera.SaveSettings(path);
        return true;
    } catch (const std::runtime_error& e) {
        why = e.what();
        return false;
    }
}

// Built once and kept, so the pointers passed to the writers stay valid. One byte a pixel makes
// 4096 bytes.
const std::vector<std::uint8_t>& Frame() {
    static const std::vector<std::uint8_t> frame(64 * 64, 0x80);
    return frame;
}

// An even picture compresses to little, but the PNG signature and header chunk alone take 33
// bytes, already past the 16 of the cut case.
bool SavePng(const std::string& path, std::string& why) {
    return Orvix::SaveFramePng(path, Frame().data(), Frame().size(), 64, 64, "Mono8", &why);
}

bool SaveRaw(const std::string& path, std::string& why) {
    return Orvix::SaveFrameRaw(path, Frame().data(), Frame().size(), 64, 64, "Mono8", &why);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SaveOverwrites,
    testing::Values(WriteCase{"SettingsCut", true, SaveSettings},
                    WriteCase{"SettingsWhole", false, SaveSettings},
                    WriteCase{"PngCut", true, SavePng}, WriteCase{"PngWhole", false, SavePng},
                    WriteCase{"RawCut", true, SaveRaw}, WriteCase{"RawWhole", false, SaveRaw}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// A link to a settings file stays a link; the file it names is replaced.
TEST(SettingsInput, SavingThroughALinkReplacesTheFileItNames) {
    const CaseDir dir;
    Write(dir / "real.txt", "old\n");
    fs::create_symlink(dir / "real.txt", dir / "link.txt");
    Orvix::Camera camera(1);
    camera.Open();
    (void)camera.SaveSettings(dir / "link.txt");
    // is_symlink looks at the link itself. A save that renamed its new file over the link's path
    // would leave a plain file here and the old text in real.txt.
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_NE(Read(dir / "real.txt").find("Gamma = "), std::string::npos);
    EXPECT_EQ(dir.Names().size(), 2u);
}

// A number's text is read and written as the classic locale's streams read and write it: the
// quicker paths for plain decimals change no outcome.
TEST(SettingsInput, NumbersReadAsAStreamReadsThem) {
    // The whole text must be used up: a number, then at most white space. So "5 " reads and "1 2"
    // does not. Reading "7" already reaches the end, and skipping white space after that sets the
    // fail bit, so the second half asks for eof() alone.
    const auto streamed = [](const std::string& text, double& value) {
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        return static_cast<bool>(in >> value) && (in >> std::ws).eof();
    };
    // Includes the edges of a double: 1e309 overflows, 4.9e-324 is the smallest value above zero,
    // and 9007199254740993 is 2^53 + 1, which has to be rounded.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "7",
                                      "-12",
                                      "007",
                                      "1.5",
                                      "-0.25",
                                      "1e5",
                                      "1E-5",
                                      "2.5e+3",
                                      "12345678901234567890",
                                      "0.1",
                                      "3.14159265358979323846",
                                      "1e308",
                                      "1e309",
                                      "-1e309",
                                      "1e-320",
                                      "1e-400",
                                      "4.9e-324",
                                      "",
                                      " ",
                                      "-",
                                      ".",
                                      "1.",
                                      ".5",
                                      "+5",
                                      " 5",
                                      "5 ",
                                      "5\t",
                                      "1e",
                                      "1e+",
                                      "1.e3",
                                      "--1",
                                      "1-",
                                      "0x10",
                                      "inf",
                                      "nan",
                                      "-inf",
                                      "1,5",
                                      "1 2",
                                      "e5",
                                      "true",
                                      "9007199254740993"};
    // The standard fixes this generator's output for a seed, so a failing text comes up again in
    // each run.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        double value = 0;
        const std::uint64_t bits = random();
        // Any bit pattern can come up, so infinities, NaNs and subnormals are among the values.
        // Written with 17 digits, a finite one reads back as the same double.
        std::memcpy(&value, &bits, sizeof value);
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::setprecision(17) << value;
        texts.push_back(out.str());
        // Shifting by 0 to 63 bits gives integers of all lengths: a shift of 60 leaves 0 to 15,
        // while a shift of 0 keeps the top bit and so can give a negative one.
        texts.push_back(std::to_string(static_cast<std::int64_t>(bits >> (bits % 64))));
    }
    for (const std::string& text : texts) {
        double expected = 0;
        double read = 0;
        const bool ok = streamed(text, expected);
        ASSERT_EQ(Orvix::Detail::ReadNumber(text, read), ok) << '"' << text << '"';
        if (ok) {
            // Compared as bytes, since == would take -0 for 0.
            EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
        }
    }
}

TEST(SettingsInput, NumbersWriteAsAStreamWritesThem) {
    // With 17 digits a stream writes 1e16 in full and turns to an exponent at 1e17, so the values
    // on both sides of that step are here, with both signs of zero, infinity and NaN.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.5,
                                  0.1,
                                  1e300,
                                  1e-300,
                                  4.9e-324,
                                  123456789012345678.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  10000.0,
                                  -25.0,
                                  9999999999999998.0,
                                  1e16,
                                  -1e16,
                                  12345678901234567.0,
                                  1e17,
                                  0.5,
                                  -0.5};
    std::mt19937_64 random(11);
    for (int i = 0; i < 5000; ++i) {
        double value = 0;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        // Two decimals, from 0 to 999.99: a remainder of 12345 gives 123.45.
        values.push_back(static_cast<double>(bits % 100000) / 100.0);
        // The cast comes before the shift here, so negative numbers stay negative at each width; a
        // shift of 60 gives -8 to 7.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(bits) >> (bits % 64)));
    }
    for (const double value : values) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::setprecision(17) << value;
        // Comparing the texts covers NaN as well, which as a value equals nothing, itself
        // included.
        EXPECT_EQ(Orvix::Detail::NumberText(value), out.str());
    }
}

}  // namespace
