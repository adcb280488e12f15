// Public interface of the OrvixGUI dialogs. Hosts include this header only; nothing of the
// component runtime appears here.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixExport.h"
#include "OrvixVersion.h"

namespace Orvix {

class CameraBase;
struct ZetGuid;
struct CameraInfo;

// Threads: any host thread may call any member; the library attaches a thread to the component
// runtime the first time it calls, and the thread stays attached for good. One dialog object must
// not be used from two threads at once; different objects may. The runtime is started by the
// first dialog constructed in the process (or the host's own runtime is used) and stays up until
// the process ends. The control dialog's callbacks (OnClosed, OnSettingChanged) run on the
// library's notification thread, which the first notification starts.
//
// When the library starts the runtime and the environment names no suspend mode
// (MONO_THREADS_SUSPEND), the runtime runs in full cooperative suspend: collections never signal
// a host thread, so its own waits (sleep, poll, condition variables) run their full length and a
// thread that blocks every signal holds nothing up. A host that starts its own runtime, or sets
// MONO_THREADS_SUSPEND, keeps its choice; with "hybrid" or "preemptive" every collection signals
// each attached thread (its waits then see EINTR) and waits for a thread that blocks those
// signals, so such a host should choose "coop". The library is correct in every mode.
//
// A child made by fork() after the runtime started must not use dialogs: it has no runtime
// threads (no finalizer thread, for one) and can hang.
//
// Errors: a failure raised by the dialog component, the runtime or its loader is thrown as
// ManagedException. Every member except the destructors may throw it; members that make a
// managed string (SetTitle, SetTitleUtf8) may throw std::length_error for a text the runtime cannot
// hold, and std::bad_alloc when memory runs out. The first construction in a process throws
// std::runtime_error when the runtime itself cannot be started.
//
// Displays: with no display (DISPLAY unset or empty) Show and ShowModal of either dialog throw
// ManagedException (System.InvalidOperationException, "there is no display ..."), and IsVisible
// stays false; the library then reads and writes nothing of the host's terminal. A host that
// wants the console picker instead sets ORVIX_CONSOLE_PICKER=1 in its environment.
//
// Parent windows: a parent handle is an X11 window id (an XID cast to void*); the dialog's window
// is made transient for it when it names an X window, and any other value is only recorded.

// The version of the library the host runs with, "major.minor.patch"; compare with
// ORVIXGUI_VERSION_STRING, the version of the headers it was built against. Never throws.
ORVIX_GUI_API const char* LibraryVersion() noexcept;

// A failure raised on the component side, carried to the host's call with the managed
// exception's full type name and message. Copying never throws.
class ORVIX_GUI_API ManagedException : public std::exception {
  public:
    // Builds an exception from a type name and a message; the library does this for the host.
    ManagedException(std::string typeName, std::string message);

    // Full type name of the managed exception, e.g. "System.IO.FileNotFoundException".
    const std::string& TypeName() const noexcept;
    // The managed exception's message as UTF-8, whole (it may hold NULs). When the exception only
    // wraps another (System.Reflection.TargetInvocationException,
    // System.TypeInitializationException), " ---> <inner type>: <inner message>" follows.
    const std::string& Message() const noexcept;
    // "<type name>: <message>", with each NUL of the message written as "\0", built on first use;
    // falls back to the type name alone if that text cannot be allocated. Safe to call from
    // several threads.
    const char* what() const noexcept override;

  private:
    struct Detail;
    std::shared_ptr<const Detail> m_detail;  // shared so that copying never throws
};

// Control dialog bound to one of the host's camera objects. Each object owns one dialog
// component and keeps it alive until destroyed; it is neither copyable nor movable.
class ORVIX_GUI_API CameraControlDlg {
  public:
    // Creates the dialog component; the first construction in a process also starts the runtime
    // and loads the component modules from the library's own directory when the runtime's search
    // misses them. Throws ManagedException (System.IO.FileNotFoundException or
    // System.BadImageFormatException naming the module's file and directory when a module is
    // missing or broken), std::runtime_error when the runtime itself cannot start, and
    // std::bad_alloc.
    CameraControlDlg();
    // Disconnects the camera (as Disconnect does), then releases the component. Does not hide or
    // close a shown dialog: its window stays open, showing no camera, and no longer touches the
    // camera, which the host may destroy next. Call Hide first to close the window too. Never
    // throws.
    ~CameraControlDlg();

    CameraControlDlg(const CameraControlDlg&) = delete;
    CameraControlDlg& operator=(const CameraControlDlg&) = delete;

    // Binds the dialog to a Camera or GigECamera (or a class derived from either): the component
    // receives a new camera wrapper of the matching kind, bound to that part of the object. The
    // camera stays the host's; it must outlive its use by the dialog. A null camera, or one of
    // neither class, reaches the component as a standard-camera wrapper bound to no object.
    // Throws ManagedException (System.DllNotFoundException naming the file and directory) when
    // the camera library's native entry is missing.
    void Connect(CameraBase* camera);
    // Unbinds the camera.
    void Disconnect();
    // Shows the dialog without blocking. Throws ManagedException
    // (System.InvalidOperationException) when there is no display.
    void Show();
    // Shows the dialog without blocking, over a parent window. The component receives the
    // handle's low 32 bits as a signed 32-bit integer.
    void Show(void* parentWindow);
    // Shows the dialog and returns when its modal session ends. Throws ManagedException
    // (System.InvalidOperationException) when there is no display.
    void ShowModal();
    // As ShowModal(), over a parent window passed as for Show(void*).
    void ShowModal(void* parentWindow);
    // Hides the dialog.
    void Hide();
    // Whether the component reports the dialog visible.
    bool IsVisible();
    // Sets the title. Each byte of the NUL-terminated text becomes one UTF-16 code unit of the
    // same value (0x80 to 0xFF included). Throws std::invalid_argument for a null title,
    // before anything reaches the component.
    void SetTitle(const char* title);
    // Sets the title from UTF-8 text, shown as written: "Kamera 1 - Größe in µs" keeps its
    // umlauts. Ill-formed sequences are shown as U+FFFD each, never refused.
    void SetTitleUtf8(std::string_view title);

    // Where the dialog's window opens: its top-left corner at (x, y) on the screen, its content
    // `width` by `height` pixels. Applies to every later showing, and moves and sizes a shown
    // window at once. Without it, each new dialog's window opens cascaded from the last one
    // opened (never exactly on top of another control window), or centred on its parent window
    // when shown over one; a dialog shown again opens where its window last opened. Throws
    // std::invalid_argument, before anything reaches the component, for a width or height that
    // is not positive, or any value beyond what an X window holds (32767, or -32767 for a
    // position).
    void SetPlacement(int x, int y, int width, int height);

    // Notifications, instead of polling IsVisible and the camera. Each call replaces the
    // callback it sets; an empty std::function clears it. Callbacks run on the library's
    // notification thread (one for the process, started with the first notification), one at a
    // time and in the order things happened; never on the window thread or the host's threads,
    // so a slow callback delays only later notifications, never the window. A callback may call
    // every member of any dialog (Hide, Show, IsVisible, Disconnect, even destroy the dialog it
    // is called for) and the camera; a ShowModal in it holds up later notifications until the
    // session ends. An exception it throws is dropped. Destroying the dialog drops its callbacks:
    // once the destructor returns none of them runs, and it waits for one under way on another
    // thread to return (so the callback must not wait for the thread destroying the dialog).
    // The first registration of a dialog tells its component where to call: a failure there
    // throws ManagedException and leaves the dialog with no callbacks; std::bad_alloc otherwise.
    //
    // OnClosed: the person closed the window (its Close button, Escape, the window manager's
    // close, or a modal session ended so), once per closing; Hide and the destructor are no
    // closing of the person's.
    void OnClosed(std::function<void()> callback);
    // OnSettingChanged: a change the person made in the window took: the feature by its
    // standard name ("ExposureTime", "Gain", "PixelFormat", ...) and its value as the camera
    // then reads it, as Camera::GetFeatureText gives it (what the camera made of the input, e.g.
    // clamped). A refused change calls nothing; neither does a change the host makes itself.
    // The views are valid only during the call.
    void OnSettingChanged(
        std::function<void(std::string_view feature, std::string_view value)> callback);

  private:
    struct CamCtlData;
    CamCtlData* m_pCamCtlData;
};

// Modal picker that hands back the selected cameras' identifiers. Each object owns one picker
// component; it is neither copyable nor movable.
class ORVIX_GUI_API CameraSelectionDlg {
  public:
    // Creates the picker component; see CameraControlDlg() for the first construction and what
    // it throws.
    CameraSelectionDlg();
    // Releases the component. Never throws.
    ~CameraSelectionDlg();

    CameraSelectionDlg(const CameraSelectionDlg&) = delete;
    CameraSelectionDlg& operator=(const CameraSelectionDlg&) = delete;

    // Shows the picker modally; with no display, the console picker when the host opted in
    // (ORVIX_CONSOLE_PICKER=1), else it throws ManagedException (System.InvalidOperationException)
    // and writes nothing. `confirmed` receives whether the user confirmed. Only then is
    // `count` read as the capacity of `guids` (in identifiers) and overwritten with the number of
    // cameras selected, which may exceed the capacity; at most the capacity's worth of
    // identifiers is copied, in the component's order. On cancel neither `guids` nor `count` is
    // touched. A null `guids` receives nothing, whatever the capacity. To ask for the count
    // first, pass a null `guids`, then read the selection with GetSelectedCameraGuids: showing
    // the picker again would let the user pick anew. Throws std::invalid_argument for a null
    // `confirmed` or `count`, before the picker is shown; throws ManagedException
    // (System.NullReferenceException) if the component hands back a null array or entry, after
    // copying the entries before it.
    void ShowModal(bool* confirmed, ZetGuid* guids, unsigned int* count);
    // Copies out the last confirmed selection without showing the picker, with ShowModal's rules:
    // `count` is read as the capacity of `guids` and set to the number selected (0 before any
    // confirmed selection); at most the capacity's worth is copied; a null `guids` receives
    // nothing. Throws std::invalid_argument for a null `count`, and ManagedException as ShowModal
    // does.
    void GetSelectedCameraGuids(ZetGuid* guids, unsigned int* count);
    // Sets the title, as CameraControlDlg::SetTitle does; throws std::invalid_argument for null.
    void SetTitle(const char* title);
    // Sets the title from UTF-8 text, as CameraControlDlg::SetTitleUtf8 does.
    void SetTitleUtf8(std::string_view title);
    // Hands the picker the host's own list (as Orvix::EnumerateCameras or a watch gave it, states
    // and reasons included; texts in UTF-8), so that ShowModal shows it at once instead of
    // discovering first; while open, the picker's watch then only updates it (arrivals,
    // departures, states). Kept for every later ShowModal until the next call; an empty list is
    // one with no camera yet. From any host thread; throws ManagedException as ShowModal does.
    void SetCameras(const std::vector<CameraInfo>& cameras);

  private:
    struct CamSelectionData;
    CamSelectionData* m_pCamSelectionData;
};

}  // namespace Orvix
