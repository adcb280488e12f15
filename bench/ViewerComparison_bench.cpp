// The control window's live image beside Aravis's own viewer (arv-viewer-0.8), each showing a
// fake GigE Vision camera of its own (orvix_viewer_fake, the same fake for both) in an image area
// of the same size, one after the other in one run, under an Xvfb server the bench starts itself.
//
// Frames that reach the screen are counted from X DAMAGE events on each window: a frame is shown
// once half the image's area has been damaged since the last one. CPU is the processes' own times
// (/proc/PID/stat): the viewer's process, or this one without the thread that measures, plus the
// X server's, per shown frame. The delay from a frame to the screen: the fake marks each frame
// with its number and notes when it made it (CLOCK_MONOTONIC); when a damage event comes, the
// bench reads the mark back from the screen and takes the time since the frame was made, so it
// includes the transport, the same for both. Refuses to run outside a private network namespace
// (scripts/bench runs it in one).
#include <arv.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CaseTable.h"
#include "ComponentProbe.h"
#include "FrameMarks.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

// After the library's headers: Xlib's macros (None, Status, ...) would rename their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

extern char** environ;

namespace {

using OrvixBench::Case;
using OrvixBench::FrameMarks;
using OrvixBench::LimitCase;
using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr auto kWarmUp = 3s;
constexpr auto kMeasured = 10s;
constexpr const char* kTitle = "Viewer comparison";
constexpr const char* kViewerAddress = "127.0.0.20";
constexpr const char* kOwnAddress = "127.0.0.21";
// The viewer's own window before it streams, and where its camera list and play button are then
// (arv-viewer 0.8.26, GTK 3, no window manager): the first row is Aravis's in-memory "Fake", the
// second the GigE Vision fake.
constexpr int kViewerListWidth = 1400;
constexpr int kViewerListHeight = 1200;
constexpr int kViewerRowX = 164;
constexpr int kViewerRowY = 116;
constexpr int kViewerPlayX = 77;
constexpr int kViewerPlayY = 995;

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// utime + stime of a process, in seconds.
double ProcessSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    // Fields 3..15 of stat; utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::strtod(field.c_str(), nullptr);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A child process, ended (SIGTERM, then SIGKILL) when this goes.
class Child {
  public:
    Child() = default;
    explicit Child(const std::vector<std::string>& argv, int stdoutFd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept : m_pid(other.m_pid) { other.m_pid = -1; }
    Child& operator=(Child&& other) noexcept {
        Stop();
        m_pid = other.m_pid;
        other.m_pid = -1;
        return *this;
    }
    pid_t Pid() const { return m_pid; }
    void Stop() {
        if (m_pid <= 0) {
            return;
        }
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

  private:
    pid_t m_pid = -1;
};

void Run(const std::vector<std::string>& argv) {
    Child child(argv);
    if (child.Pid() > 0) {
        waitpid(child.Pid(), nullptr, 0);
    }
}

// The fake's marks, in a file both map.
struct Marks {
    std::string path;
    FrameMarks* marks = nullptr;
    Marks() {
        char name[] = "/tmp/orvix-viewer-marks-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || ftruncate(fd, sizeof(FrameMarks)) != 0) {
            throw std::runtime_error("cannot make the marks file");
        }
        path = name;
        void* shared = mmap(nullptr, sizeof(FrameMarks), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (shared == MAP_FAILED) {
            throw std::runtime_error("cannot map the marks file");
        }
        marks = new (shared) FrameMarks;
    }
    ~Marks() {
        munmap(marks, sizeof(FrameMarks));
        unlink(path.c_str());
    }
    Marks(const Marks&) = delete;
    Marks& operator=(const Marks&) = delete;
};

// The fake on `address`, once it answers.
Child StartFake(const char* address, const char* serial, const Marks& marks) {
    int ready[2];
    if (pipe(ready) != 0) {
        throw std::runtime_error("pipe");
    }
    Child fake({ORVIX_VIEWER_FAKE, address, serial, marks.path}, ready[1]);
    close(ready[1]);
    char line[8] = {};
    const bool started = fake.Pid() > 0 && read(ready[0], line, sizeof line - 1) > 0;
    close(ready[0]);
    if (!started) {
        throw std::runtime_error(std::string("the fake camera did not start on ") + address);
    }
    return fake;
}

// Sets the fake's stream through Aravis itself, so that the viewer finds it ready.
void Configure(const char* address, const char* format, double framesPerSecond) {
    GError* error = nullptr;
    ArvCamera* camera = arv_camera_new(address, &error);
    if (camera == nullptr) {
        const std::string what = error != nullptr ? error->message : "no camera";
        g_clear_error(&error);
        throw std::runtime_error(std::string("cannot open the fake at ") + address + ": " + what);
    }
    arv_camera_set_integer(camera, "Width", kWidth, &error);
    g_clear_error(&error);
    arv_camera_set_integer(camera, "Height", kHeight, &error);
    g_clear_error(&error);
    arv_camera_set_string(camera, "PixelFormat", format, &error);
    g_clear_error(&error);
    arv_camera_set_float(camera, "AcquisitionFrameRate", framesPerSecond, &error);
    g_clear_error(&error);
    g_object_unref(camera);
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a window draws the frame, relative to the window, and at what scale.
struct Placement {
    Rect picture;
    double scale = 1;
};

// Scaled to fit the image area whole and centred, as the control window shows it.
Placement Fitted(const Rect& area) {
    const double scale = std::min(static_cast<double>(area.width) / kWidth,
                                  static_cast<double>(area.height) / kHeight);
    const int width = static_cast<int>(kWidth * scale);
    const int height = static_cast<int>(kHeight * scale);
    return {{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height},
            scale};
}

// 1:1 from the area's top-left corner, cropped to it, as the viewer's video sink (ximagesink:
// Xvfb has no XVideo) draws a frame larger than its window.
Placement Cropped(const Rect& area) {
    return {{area.x, area.y, std::min(area.width, kWidth), std::min(area.height, kHeight)}, 1.0};
}

Display* g_display = nullptr;
pid_t g_server = -1;
int g_damageEvent = 0;
// The control window's image area, as measured on the library's first case; the viewer's is made
// the same.
Rect g_imageArea{0, 0, 600, 480};

std::string WindowName(Window window) {
    char* name = nullptr;
    std::string text;
    if (XFetchName(g_display, window, &name) != 0 && name != nullptr) {
        text = name;
        XFree(name);
    }
    return text;
}

// A top-level window whose name starts with `prefix`; 0 when none comes within the time.
Window WaitForTopLevel(const std::string& prefix, std::chrono::seconds within = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(g_display, DefaultRootWindow(g_display), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(g_display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable &&
                WindowName(children[i]).rfind(prefix, 0) == 0) {
                found = children[i];
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (found != 0) {
            return found;
        }
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

// The largest child window: the viewer's video area.
Rect LargestChild(Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Rect best;
    XQueryTree(g_display, window, &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(g_display, children[i], &a) != 0 &&
            a.width * a.height > best.width * best.height) {
            best = {a.x, a.y, a.width, a.height};
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return best;
}

struct Shown {
    long frames = 0;
    double cpuSeconds = 0;     // the window's process
    double serverSeconds = 0;  // the X server
    double wallSeconds = 0;
    std::uint64_t made = 0;  // frames the fake made meanwhile
    std::vector<double> delaysMs;
};

// Counts the frames `window` shows where `placement` says for kMeasured, after kWarmUp. `client`
// is the window's process; this one's own measuring thread is left out of it.
Shown Measure(Window window, const Placement& placement, pid_t client, const FrameMarks& marks) {
    const Rect& picture = placement.picture;
    Window child = 0;
    int screenX = 0;
    int screenY = 0;
    XTranslateCoordinates(g_display, window, DefaultRootWindow(g_display), picture.x, picture.y,
                          &screenX, &screenY, &child);
    const double half = FrameMarks::kBlock / 2.0 * placement.scale;
    const int markY = screenY + static_cast<int>(half);
    const int highX = screenX + static_cast<int>(half);
    const int lowX = screenX + static_cast<int>(3 * half);
    const double area = static_cast<double>(picture.width) * picture.height;

    const Damage damage = XDamageCreate(g_display, window, XDamageReportRawRectangles);
    XSync(g_display, False);
    const bool self = client == getpid();
    Shown shown;
    double damaged = 0;
    const auto run = [&](std::chrono::steady_clock::duration length, bool counting) {
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            if (XPending(g_display) == 0) {
                pollfd fd{ConnectionNumber(g_display), POLLIN, 0};
                poll(&fd, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(g_display, &event);
            if (event.type != g_damageEvent + XDamageNotify) {
                continue;
            }
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const int left = std::max<int>(notify.area.x, picture.x);
            const int top = std::max<int>(notify.area.y, picture.y);
            const int right =
                std::min<int>(notify.area.x + notify.area.width, picture.x + picture.width);
            const int bottom =
                std::min<int>(notify.area.y + notify.area.height, picture.y + picture.height);
            if (right > left && bottom > top) {
                damaged += static_cast<double>(right - left) * (bottom - top);
            }
            if (notify.more != False || damaged < area / 2) {
                continue;
            }
            damaged = 0;
            XDamageSubtract(g_display, damage, None, None);
            if (!counting) {
                continue;
            }
            ++shown.frames;
            const std::int64_t now = MonotonicNs();
            XImage* row = XGetImage(g_display, DefaultRootWindow(g_display), highX, markY,
                                    static_cast<unsigned>(lowX - highX + 1), 1, AllPlanes, ZPixmap);
            if (row == nullptr) {
                continue;
            }
            // Green: what Mono8 and demosaiced Bayer alike show a grey block as.
            const int high =
                FrameMarks::Nibble(static_cast<int>((XGetPixel(row, 0, 0) >> 8) & 0xff));
            const int low =
                FrameMarks::Nibble(static_cast<int>((XGetPixel(row, lowX - highX, 0) >> 8) & 0xff));
            XDestroyImage(row);
            if (high < 0 || low < 0) {
                continue;
            }
            const FrameMarks::Slot& slot = marks.slots[high * 16 + low];
            const std::uint64_t frame = slot.frame.load(std::memory_order_acquire);
            const std::int64_t made = slot.madeNs.load(std::memory_order_relaxed);
            if (frame % FrameMarks::kSlots == static_cast<std::uint64_t>(high * 16 + low) &&
                made > 0 && made <= now) {
                shown.delaysMs.push_back(static_cast<double>(now - made) * 1e-6);
            }
        }
    };
    run(kWarmUp, false);
    const double cpu0 = ProcessSeconds(client) - (self ? ThreadSeconds() : 0);
    const double server0 = ProcessSeconds(g_server);
    const std::uint64_t made0 = marks.made.load();
    const auto start = std::chrono::steady_clock::now();
    run(kMeasured, true);
    shown.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shown.cpuSeconds = ProcessSeconds(client) - (self ? ThreadSeconds() : 0) - cpu0;
    shown.serverSeconds = ProcessSeconds(g_server) - server0;
    shown.made = marks.made.load() - made0;
    XDamageDestroy(g_display, damage);
    XSync(g_display, False);
    return shown;
}

// Each side's figures by benchmark name, for the ratios' own benchmark.
std::map<std::string, benchmark::UserCounters> g_figures;

void Report(benchmark::State& state, const Shown& shown, const Rect& image) {
    state.SetIterationTime(shown.wallSeconds);
    state.counters["shown_fps"] = static_cast<double>(shown.frames) / shown.wallSeconds;
    state.counters["made_fps"] = static_cast<double>(shown.made) / shown.wallSeconds;
    state.counters["shown_of_made"] =
        shown.made > 0 ? static_cast<double>(shown.frames) / static_cast<double>(shown.made) : 0;
    // No frame shown (a format the window does not draw) has no cost per frame: NaN, which no
    // target meets.
    const double frames = shown.frames > 0 ? static_cast<double>(shown.frames)
                                           : std::numeric_limits<double>::quiet_NaN();
    state.counters["cpu_ms_per_frame"] = (shown.cpuSeconds + shown.serverSeconds) * 1e3 / frames;
    state.counters["client_ms_per_frame"] = shown.cpuSeconds * 1e3 / frames;
    state.counters["x_ms_per_frame"] = shown.serverSeconds * 1e3 / frames;
    state.counters["cpu_s"] = shown.cpuSeconds + shown.serverSeconds;
    std::vector<double> delays = shown.delaysMs;
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        state.counters["delay_ms"] = delays[delays.size() / 2];
        state.counters["delay_p95_ms"] = delays[delays.size() * 95 / 100];
    }
    state.counters["image_w"] = image.width;
    state.counters["image_h"] = image.height;
}

// The library's figures over the viewer's, as counters of their own: NaN where a side is missing.
void Ratios(benchmark::State& state, const std::vector<std::vector<std::string>>& ratios) {
    for (auto _ : state) {
        for (const std::vector<std::string>& r : ratios) {
            // {counter name, library benchmark, viewer benchmark, figure}
            const auto library = g_figures[r[1]].find(r[3]);
            const auto viewer = g_figures[r[2]].find(r[3]);
            state.counters[r[0]] =
                library == g_figures[r[1]].end() || viewer == g_figures[r[2]].end()
                    ? std::numeric_limits<double>::quiet_NaN()
                    : library->second.value / viewer->second.value;
        }
    }
}

// The control dialog on a camera of the library's, made by CreateCamera for the fake.
void Library(benchmark::State& state, const std::string& name, const char* format,
             double framesPerSecond) {
    for (auto _ : state) {
        Marks marks;
        Child fake = StartFake(kOwnAddress, "ORVX-VIEW-OWN", marks);
        std::unique_ptr<Orvix::Camera> camera;
        for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
            if (info.serial == "ORVX-VIEW-OWN") {
                camera = Orvix::CreateCamera(info.guid);
            }
        }
        if (camera == nullptr) {
            state.SkipWithError("the library did not find its fake");
            return;
        }
        camera->Open();
        camera->SetWidth(kWidth);
        camera->SetHeight(kHeight);
        camera->SetPixelFormat(format);
        camera->SetAcquisitionFrameRate(framesPerSecond);
        {
            Orvix::CameraControlDlg dialog;
            dialog.Connect(camera.get());
            dialog.SetTitle(kTitle);
            dialog.Show();
            const OrvixProbe::WindowInfo window = OrvixProbe::WaitForWindow(kTitle);
            const OrvixProbe::Rect bounds = OrvixProbe::ControlBounds(kTitle, "image");
            Window child = 0;
            int topX = 0;
            int topY = 0;
            XTranslateCoordinates(g_display, window.topLevel, DefaultRootWindow(g_display), 0, 0,
                                  &topX, &topY, &child);
            const Rect image{bounds.x - topX, bounds.y - topY, bounds.width, bounds.height};
            g_imageArea = {0, 0, image.width, image.height};
            const Orvix::StreamStatistics before = camera->GetStreamStatistics();
            const auto start = std::chrono::steady_clock::now();
            const Shown shown = Measure(window.topLevel, Fitted(image), getpid(), *marks.marks);
            const Orvix::StreamStatistics after = camera->GetStreamStatistics();
            Report(state, shown, image);
            state.counters["incomplete"] =
                static_cast<double>(after.framesIncomplete - before.framesIncomplete +
                                    after.underruns - before.underruns);
            state.counters["received_fps"] =
                static_cast<double>(after.framesReceived - before.framesReceived) /
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            g_figures[name] = state.counters;
            dialog.Hide();
            dialog.Disconnect();
        }
        camera->Close();
    }
}

// Aravis's viewer on a fake of its own, its video area made the control window's size.
// For a Bayer format the viewer puts GStreamer's bayer2rgb before its sink.
void Viewer(benchmark::State& state, const std::string& name, const char* format,
            double framesPerSecond) {
    for (auto _ : state) {
        Marks marks;
        Child fake = StartFake(kViewerAddress, "ORVX-VIEW-ARV", marks);
        Configure(kViewerAddress, format, framesPerSecond);
        Child viewer({"arv-viewer-0.8", "--auto-buffer-size"});
        const Window window = WaitForTopLevel("Aravis Viewer");
        if (window == 0) {
            state.SkipWithError("arv-viewer-0.8 showed no window");
            return;
        }
        XMoveResizeWindow(g_display, window, 0, 0, kViewerListWidth, kViewerListHeight);
        XSync(g_display, False);
        std::this_thread::sleep_for(1500ms);
        Run({"xdotool", "mousemove", std::to_string(kViewerRowX), std::to_string(kViewerRowY),
             "click", "1"});
        std::this_thread::sleep_for(700ms);
        Run({"xdotool", "mousemove", std::to_string(kViewerPlayX), std::to_string(kViewerPlayY),
             "click", "1"});
        if (WaitForTopLevel("Aravis-Fake-", 10s) != window) {
            state.SkipWithError("arv-viewer-0.8 did not start its video");
            return;
        }
        // Its video area is the window less the header bar and border; sized, then read back.
        std::this_thread::sleep_for(500ms);
        const Rect first = LargestChild(window);
        XMoveResizeWindow(
            g_display, window, 0, 0,
            static_cast<unsigned>(kViewerListWidth - first.width + g_imageArea.width),
            static_cast<unsigned>(kViewerListHeight - first.height + g_imageArea.height));
        XSync(g_display, False);
        std::this_thread::sleep_for(1s);
        const Rect image = LargestChild(window);
        const Shown shown = Measure(window, Cropped(image), viewer.Pid(), *marks.marks);
        Report(state, shown, image);
        g_figures[name] = state.counters;
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    const std::string why = OrvixCameraTest::WhyNotPrivate();
    if (!why.empty()) {
        std::fprintf(stderr, "orvix_viewer_bench: %s (scripts/bench runs it in one)\n",
                     why.c_str());
        return 2;
    }
    // The viewer's automatic video sink would try the console's display (kmssink) first and fail.
    setenv("GST_PLUGIN_FEATURE_RANK", "kmssink:NONE", 1);
    // An X server of its own, large enough for one window at a time, before the runtime starts.
    int ready[2];
    if (pipe(ready) != 0) {
        return 2;
    }
    Child server({"Xvfb", "-displayfd", std::to_string(ready[1]), "-nolisten", "tcp", "-screen",
                  "0", "1600x1300x24", "-terminate"});
    close(ready[1]);
    char number[16] = {};
    const ssize_t got = read(ready[0], number, sizeof number - 1);
    close(ready[0]);
    if (server.Pid() <= 0 || got <= 0) {
        std::fprintf(stderr, "orvix_viewer_bench: Xvfb did not start\n");
        return 2;
    }
    const std::string display = ":" + std::string(number, std::strcspn(number, "\n"));
    setenv("DISPLAY", display.c_str(), 1);
    g_server = server.Pid();
    g_display = XOpenDisplay(display.c_str());
    int damageError = 0;
    if (g_display == nullptr ||
        XDamageQueryExtension(g_display, &g_damageEvent, &damageError) == 0) {
        std::fprintf(stderr, "orvix_viewer_bench: no X server with DAMAGE on %s\n",
                     display.c_str());
        return 2;
    }
    {
        // Starts the runtime and loads the component modules, through the library.
        Orvix::Camera simulated;
        Orvix::CameraControlDlg first;
        first.Connect(&simulated);
    }

    const std::string mono = "1280x1024 Mono8 at 30 fps";
    const std::string top = "1280x1024 Mono8 at the fake's top rate";
    const std::string bayer = "1280x1024 BayerRG8 at 30 fps";
    // The library's first: it measures the image area the viewer's is made to match.
    benchmark::RegisterBenchmark((mono + "/library").c_str(), Library, mono + "/library", "Mono8",
                                 30.0)
        ->Iterations(1)
        ->UseManualTime();
    benchmark::RegisterBenchmark((mono + "/viewer").c_str(), Viewer, mono + "/viewer", "Mono8",
                                 30.0)
        ->Iterations(1)
        ->UseManualTime();
    benchmark::RegisterBenchmark((top + "/library").c_str(), Library, top + "/library", "Mono8",
                                 1000.0)
        ->Iterations(1)
        ->UseManualTime();
    benchmark::RegisterBenchmark((top + "/viewer").c_str(), Viewer, top + "/viewer", "Mono8",
                                 1000.0)
        ->Iterations(1)
        ->UseManualTime();
    benchmark::RegisterBenchmark((bayer + "/library").c_str(), Library, bayer + "/library",
                                 "BayerRG8", 30.0)
        ->Iterations(1)
        ->UseManualTime();
    benchmark::RegisterBenchmark((bayer + "/viewer").c_str(), Viewer, bayer + "/viewer", "BayerRG8",
                                 30.0)
        ->Iterations(1)
        ->UseManualTime();
    // Last: the ratios, from the figures of the runs above.
    const std::vector<std::vector<std::string>> ratios{
        {"mono8_cpu_ratio", mono + "/library", mono + "/viewer", "cpu_ms_per_frame"},
        {"top_shown_ratio", top + "/library", top + "/viewer", "shown_fps"},
        {"top_delay_ratio", top + "/library", top + "/viewer", "delay_ms"},
        {"bayer_cpu_ratio", bayer + "/library", mono + "/viewer", "cpu_ms_per_frame"},
        {"bayer_viewer_cpu_ratio", bayer + "/library", bayer + "/viewer", "cpu_ms_per_frame"}};
    benchmark::RegisterBenchmark("Ratios, library over viewer", Ratios, ratios)->Iterations(1);
    OrvixBench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintTable(
        {Case{"Mono8 30 fps: CPU ms per shown frame, X server included, beside the viewer",
              {mono + "/library", "cpu_ms_per_frame"},
              {mono + "/viewer", "cpu_ms_per_frame"},
              1.0},
         Case{"Top rate: frames shown per second, beside the viewer",
              {top + "/library", "shown_fps"},
              {top + "/viewer", "shown_fps"},
              0},
         Case{"Top rate: frame-to-screen delay, median ms, beside the viewer",
              {top + "/library", "delay_ms"},
              {top + "/viewer", "delay_ms"},
              1.0},
         Case{"BayerRG8 30 fps: CPU ms per shown frame, beside the viewer's Mono8",
              {bayer + "/library", "cpu_ms_per_frame"},
              {mono + "/viewer", "cpu_ms_per_frame"},
              1.2},
         Case{"BayerRG8 30 fps: CPU ms per shown frame, X server included, beside the viewer's "
              "BayerRG8",
              {bayer + "/library", "cpu_ms_per_frame"},
              {bayer + "/viewer", "cpu_ms_per_frame"},
              1.0}},
        {},
        {LimitCase{"Top rate: share of the fake's frames shown",
                   {top + "/library", "shown_of_made"},
                   0.99,
                   1.01},
         LimitCase{"Top rate: incomplete frames", {top + "/library", "incomplete"}, 0, 0}});
    benchmark::Shutdown();
    XCloseDisplay(g_display);
    // The server ends itself once the runtime's window connection closes with this process (it
    // was started with -terminate); ending it first would make that connection fail loudly.
    std::fflush(stdout);
    _exit(met ? 0 : 1);
}
