// What the window code does beside Windows Forms on X: it uses the toolkit's private members
// only in the toolkit it was written for, declares the Xlib structures as the headers do, and
// asks about a host's windows without touching the process's Xlib error handler.
#include <dlfcn.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "DialogTesting.h"
#include "LoadedAssembly.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "WindowTesting.h"

#if __has_include(<X11/Xlib.h>) && __has_include(<X11/extensions/XShm.h>)
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#define ORVIX_HAVE_X11_HEADERS 1
#endif

namespace {

using namespace OrvixWindowTest;

// A static member of the component's X11Probe.
MonoObject* CallProbe(const char* method, int count = 0, void** args = nullptr) {
    OrvixProbe::AttachCurrentThread();
    MonoAssembly* gui = OrvixProbe::FindLoaded("OrvixCameraControld_v110");
    if (gui == nullptr) {
        throw std::logic_error("the component module is not loaded");
    }
    MonoClass* probe =
        mono_class_from_name(mono_assembly_get_image(gui), "OrvixManaged.Gui", "X11Probe");
    MonoMethod* member =
        probe == nullptr ? nullptr : mono_class_get_method_from_name(probe, method, count);
    if (member == nullptr) {
        throw std::logic_error(std::string("no X11Probe.") + method);
    }
    MonoObject* raised = nullptr;
    MonoObject* result = mono_runtime_invoke(member, nullptr, args, &raised);
    if (raised != nullptr) {
        throw std::runtime_error(std::string("X11Probe.") + method + " threw");
    }
    return result;
}

std::string ProbeText(const char* property) {
    auto* text = reinterpret_cast<MonoString*>(CallProbe((std::string("get_") + property).c_str()));
    if (text == nullptr) {
        return "(null)";
    }
    char* utf8 = mono_string_to_utf8(text);
    std::string out(utf8);
    mono_free(utf8);
    return out;
}

std::string Bounds(unsigned long window) {
    auto id = static_cast<std::int64_t>(window);
    void* args[] = {&id};
    char* utf8 = mono_string_to_utf8(reinterpret_cast<MonoString*>(CallProbe("Bounds", 1, args)));
    std::string out(utf8);
    mono_free(utf8);
    return out;
}

bool WindowExists(unsigned long window) {
    auto id = static_cast<std::int64_t>(window);
    void* args[] = {&id};
    return *static_cast<MonoBoolean*>(mono_object_unbox(CallProbe("WindowExists", 1, args)));
}

class X11 : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // A window made and drawn, so that the toolkit's X driver is running.
        owner_.SetTitle("X11 owner");
        owner_.Show();
        ownerWindow_ = OrvixProbe::WaitForWindow("X11 owner").topLevel;
    }

    Orvix::CameraControlDlg owner_;
    unsigned long ownerWindow_ = 0;
};

// The Mono this is built and tested with is the one the driver code was written against: were
// it another, owner hints, shared painting and the release of destroyed windows would be off.
TEST_F(X11, TheToolkitIsTheOneTheWindowCodeWasWrittenFor) {
    EXPECT_EQ(ProbeText("ToolkitRefusal"), "");
    EXPECT_EQ(ProbeText("ReleaseRefusal"), "");
    EXPECT_EQ(ProbeText("CheckRefusal"), "");
    EXPECT_EQ(ProbeText("PainterRefusal"), "");
    EXPECT_EQ(ProbeText("Notes"), "");
    EXPECT_TRUE(WindowExists(ownerWindow_));
    EXPECT_FALSE(WindowExists(0x1234));
}

// The painter's declarations of the Xlib and MIT-SHM structures have the headers' sizes and
// offsets, field for field.
TEST_F(X11, ThePaintersStructuresAreTheHeaders) {
#ifndef ORVIX_HAVE_X11_HEADERS
    GTEST_SKIP() << "no Xlib headers to compare with";
#else
    std::map<std::string, long> managed;
    std::istringstream lines(ProbeText("PainterLayouts"));
    std::string name;
    long value = 0;
    while (lines >> name >> value) {
        managed[name] = value;
    }
    std::map<std::string, long> headers;
#define ORVIX_SIZE(type) headers[#type] = static_cast<long>(sizeof(type))
#define ORVIX_FIELD(type, field) \
    headers[#type "." #field] = static_cast<long>(offsetof(type, field))
#define ORVIX_FIELD_AS(type, field, as) \
    headers[#type "." as] = static_cast<long>(offsetof(type, field))
    ORVIX_SIZE(XImage);
    ORVIX_FIELD(XImage, width);
    ORVIX_FIELD(XImage, height);
    ORVIX_FIELD(XImage, xoffset);
    ORVIX_FIELD(XImage, format);
    ORVIX_FIELD(XImage, data);
    ORVIX_FIELD(XImage, byte_order);
    ORVIX_FIELD(XImage, bitmap_unit);
    ORVIX_FIELD(XImage, bitmap_bit_order);
    ORVIX_FIELD(XImage, bitmap_pad);
    ORVIX_FIELD(XImage, depth);
    ORVIX_FIELD(XImage, bytes_per_line);
    ORVIX_FIELD(XImage, bits_per_pixel);
    ORVIX_FIELD(XImage, red_mask);
    ORVIX_FIELD(XImage, green_mask);
    ORVIX_FIELD(XImage, blue_mask);
    ORVIX_FIELD(XImage, obdata);
    ORVIX_FIELD(XImage, f);
    ORVIX_SIZE(XShmSegmentInfo);
    ORVIX_FIELD(XShmSegmentInfo, shmseg);
    ORVIX_FIELD(XShmSegmentInfo, shmid);
    ORVIX_FIELD(XShmSegmentInfo, shmaddr);
    ORVIX_FIELD(XShmSegmentInfo, readOnly);
    ORVIX_SIZE(XWindowAttributes);
    ORVIX_FIELD(XWindowAttributes, x);
    ORVIX_FIELD(XWindowAttributes, y);
    ORVIX_FIELD(XWindowAttributes, width);
    ORVIX_FIELD(XWindowAttributes, height);
    ORVIX_FIELD(XWindowAttributes, border_width);
    ORVIX_FIELD(XWindowAttributes, depth);
    ORVIX_FIELD(XWindowAttributes, visual);
    ORVIX_FIELD(XWindowAttributes, root);
    ORVIX_FIELD_AS(XWindowAttributes, c_class, "class");
    ORVIX_FIELD(XWindowAttributes, bit_gravity);
    ORVIX_FIELD(XWindowAttributes, win_gravity);
    ORVIX_FIELD(XWindowAttributes, backing_store);
    ORVIX_FIELD(XWindowAttributes, backing_planes);
    ORVIX_FIELD(XWindowAttributes, backing_pixel);
    ORVIX_FIELD(XWindowAttributes, save_under);
    ORVIX_FIELD(XWindowAttributes, colormap);
    ORVIX_FIELD(XWindowAttributes, map_installed);
    ORVIX_FIELD(XWindowAttributes, map_state);
    ORVIX_FIELD(XWindowAttributes, all_event_masks);
    ORVIX_FIELD(XWindowAttributes, your_event_mask);
    ORVIX_FIELD(XWindowAttributes, do_not_propagate_mask);
    ORVIX_FIELD(XWindowAttributes, override_redirect);
    ORVIX_FIELD(XWindowAttributes, screen);
    ORVIX_SIZE(Visual);
    ORVIX_FIELD(Visual, ext_data);
    ORVIX_FIELD(Visual, visualid);
    ORVIX_FIELD_AS(Visual, c_class, "class");
    ORVIX_FIELD(Visual, red_mask);
    ORVIX_FIELD(Visual, green_mask);
    ORVIX_FIELD(Visual, blue_mask);
    ORVIX_FIELD(Visual, bits_per_rgb);
    ORVIX_FIELD(Visual, map_entries);
#undef ORVIX_SIZE
#undef ORVIX_FIELD
#undef ORVIX_FIELD_AS
    // The function table at the end of XImage is one field to the headers.
    std::map<std::string, long> declared;
    for (const auto& [key, offset] : managed) {
        if (key.rfind("ImageFunctions", 0) != 0) {
            declared[key] = offset;
        }
    }
    EXPECT_EQ(declared, headers);
    EXPECT_EQ(managed["ImageFunctions"], static_cast<long>(sizeof(XImage) - offsetof(XImage, f)));
#endif
}

// --- A host with an Xlib connection and an error handler of its own ---------------------------

// Xlib through dlopen, so that the test needs no X development headers.
struct Xlib {
    // XErrorEvent's leading fields: int type, then Display* display.
    struct ErrorEvent {
        int type;
        void* display;
    };
    using Handler = int (*)(void*, ErrorEvent*);

    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* (*open)(const char*) = Symbol<void* (*)(const char*)>("XOpenDisplay");
    int (*close)(void*) = Symbol<int (*)(void*)>("XCloseDisplay");
    Handler (*setHandler)(Handler) = Symbol<Handler (*)(Handler)>("XSetErrorHandler");
    int (*attributes)(void*, unsigned long,
                      void*) = Symbol<int (*)(void*, unsigned long, void*)>("XGetWindowAttributes");
    unsigned long (*root)(void*) = Symbol<unsigned long (*)(void*)>("XDefaultRootWindow");
    unsigned long (*createWindow)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                  unsigned long, unsigned long) =
        Symbol<unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                 unsigned long, unsigned long)>("XCreateSimpleWindow");
    int (*destroyWindow)(void*,
                         unsigned long) = Symbol<int (*)(void*, unsigned long)>("XDestroyWindow");
    int (*sync)(void*, int) = Symbol<int (*)(void*, int)>("XSync");

    template <typename F>
    F Symbol(const char* name) {
        return library == nullptr ? nullptr : reinterpret_cast<F>(dlsym(library, name));
    }
};

// The host's handler: counts its own connection's errors and passes every other on.
std::atomic<void*> hostDisplay{nullptr};
std::atomic<int> hostErrors{0};
Xlib::Handler replaced = nullptr;

int HostHandler(void* display, Xlib::ErrorEvent* event) {
    if (display == hostDisplay.load()) {
        ++hostErrors;
        return 0;
    }
    return replaced(display, event);
}

// While the window code asks about a real and a made-up window, over and over, a host thread
// makes errors on a connection of its own: every one reaches the host's handler, the handler
// stays installed, and the window code's answers are not disturbed by the host's errors. Nothing
// is drawn meanwhile: libgdiplus swaps the handler for a moment whenever it deletes a Graphics
// of a window (the toolkit's painting, or a finalizer), which is not this code's doing.
TEST_F(X11, AHostsErrorHandlerKeepsEveryErrorOfItsConnection) {
    Xlib x;
    ASSERT_NE(x.library, nullptr) << dlerror();
    ASSERT_TRUE(x.open && x.close && x.setHandler && x.attributes && x.root && x.createWindow &&
                x.destroyWindow && x.sync);
    void* display = x.open(nullptr);
    ASSERT_NE(display, nullptr);
    // The host's own window, never mapped, so that nothing paints.
    const unsigned long window = x.createWindow(display, x.root(display), 30, 40, 50, 60, 0, 0, 0);
    x.sync(display, 0);
    owner_.Hide();
    OrvixProbe::SettleWindows();
    // Graphics left to the finalizer are deleted now, not while the host counts.
    OrvixProbe::CollectFully();
    ASSERT_EQ(Bounds(window), "30 40 50 60");
    hostDisplay = display;
    hostErrors = 0;
    replaced = x.setHandler(&HostHandler);

    std::atomic<bool> stop{false};
    int provoked = 0;
    std::thread host([&] {
        alignas(16) unsigned char attributes[512];
        while (!stop) {
            // A round trip that fails: its error is handled before the call returns.
            if (x.attributes(display, 0x1234, attributes) == 0) {
                ++provoked;
            }
        }
    });
    int wrongAnswers = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; std::chrono::steady_clock::now() < until || i < 20; ++i) {
        if (!WindowExists(window) || WindowExists(0x1234) || Bounds(window) != "30 40 50 60" ||
            !Bounds(0x1234).empty()) {
            ++wrongAnswers;
        }
    }
    stop = true;
    host.join();

    EXPECT_GT(provoked, 0);
    EXPECT_EQ(hostErrors.load(), provoked) << "errors of the host's own connection went elsewhere";
    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(x.setHandler(replaced), &HostHandler) << "the host's handler was replaced";
    hostDisplay = nullptr;
    x.destroyWindow(display, window);
    x.close(display);
    dlclose(x.library);
}

// A release of destroyed windows' records that fails inside (a driver of another shape) turns
// itself off and says so once, and the windows still close and go.
TEST_F(X11, AFailingReleaseTurnsItselfOffAndSaysSoOnce) {
    CallProbe("BreakNextRelease");
    for (int i = 0; i < 3; ++i) {
        Orvix::CameraControlDlg dialog;
        dialog.SetTitle("X11 released");
        dialog.Show();
        OrvixProbe::WaitForWindow("X11 released");
        OrvixProbe::ActOnWindow("X11 released", "", "close");
    }
    EXPECT_EQ(OrvixProbe::WindowsAlive(), 1);  // the owner
    EXPECT_NE(ProbeText("ReleaseRefusal").find("releasing failed: InvalidCastException"),
              std::string::npos);
    EXPECT_EQ(ProbeText("Notes"), "X11: the toolkit keeps the records of destroyed windows: " +
                                      ProbeText("ReleaseRefusal"));
    EXPECT_EQ(ProbeText("ToolkitRefusal"), "");
}

}  // namespace
