// A window into the stand-in component modules, for tests and benchmarks: what reached the
// dialogs, scripted outcomes and faults, and what the runtime holds. Needs the runtime that the
// library started (construct a dialog first), and the modules built with their test hooks, as the
// build tree's are; the installed ones have none.
#pragma once

#include <string>
#include <vector>

namespace OrvixProbe {

// Whether the process runs the component runtime already.
bool RuntimeRunning();

// Attaches the calling thread to the running runtime, for a thread that calls the probe before
// it calls the library.
void AttachCurrentThread();

// Journal lines recorded by the component dialogs since the last call, oldest first, e.g.
// "#3 Show(int 42)".
std::vector<std::string> TakeJournal();
// Also print each journal line to standard output as it is recorded.
void EchoJournal(bool on);

// State of a live control dialog component object, e.g.
// "#3 visible=true modal=false parent=42 title=\"abc\" camera=OrvixManaged.ManagedCamera@0x1234";
// empty when no live object has that id.
std::string DescribeControlDialog(int id);
// The last title any component dialog received, as its UTF-16 code units.
std::u16string LastTitle();

// A static counter of a component class: klass is "CameraControlDialog" or
// "CameraSelectionDialog", counter "Created" or "Finalized".
int ComponentCounter(const char* klass, const char* counter);

// Makes the named member ("CameraControlDialog.Show", "CameraSelectionDialog..ctor", ...) throw.
void ArmFault(const std::string& member);
// The same with a chosen kind of exception and message: "plain", "nested", "generic", "wrapped",
// "typeinit" or "unreadable" (see the stand-in's ComponentFaults).
void ArmFaultWith(const std::string& member, const std::string& kind,
                  const std::u16string& message);
void ClearFaults();

// Outcomes for the selection dialog's next ShowModal calls, in order.
void ScriptCancel();
// Confirms `count` generated identifiers; see GeneratedGuidWord.
void ScriptConfirmGenerated(int count);
// Confirms `count` generated identifiers, made afresh, on every call once the queue is empty.
void ScriptConfirmGeneratedAlways(int count);
// Confirms every camera that discovery lists when the session starts.
void ScriptConfirmAllListed();
void ScriptConfirmNull();
void ScriptConfirmWithNullEntry(int count, int nullIndex);
void ClearScript();
// Word `word` of the generated identifier number `index`.
unsigned GeneratedGuidWord(unsigned index, int word);

// A full, blocking collection that also runs pending finalizers.
void CollectFully();

// File the named loaded module came from; empty when it is not loaded.
std::string LoadedModulePath(const std::string& simpleName);

// Subscriptions of this library's handler to the AssemblyResolve event of the current domain.
int ResolverSubscriptions();
// Calls each subscribed handler of this library with the given display name; each answer is the
// location of the returned module, or empty for null. A failure comes back as a thrown
// std::runtime_error naming the managed exception.
std::vector<std::string> AskEachResolver(const std::string& displayName);

// Asks the runtime to load a module by display name, as Assembly.Load does. Returns the file it
// came from, or the managed exception's "<type>: <message>" when the lookup failed.
std::string LoadModule(const std::string& displayName);

// The modules a loaded module references, in recorded order, as "<name> <version>".
std::vector<std::string> ReferencesOf(const std::string& simpleName);

// AppDomain.CurrentDomain.BaseDirectory.
std::string ApplicationBase();

// --- The connected camera, as the control dialog component reaches it ---------------------
// Each reads or changes the host's camera object that the live control dialog `id` is connected
// to, through the managed camera module and the camera library's native entry.

// A number by its standard name ("ExposureTime", "Gain", "DeviceTemperature", ...); the name
// followed by "Min" or "Max" reads its range.
double ReadCameraNumber(int id, const std::string& feature);
// A writable number by its standard name.
void WriteCameraNumber(int id, const std::string& feature, double value);
// "KindName", "VendorName", "Guid", "IpAddress", "MacAddress", or a feature by its standard name
// ("DeviceModelName", "DeviceSerialNumber", "DeviceUserID", ...).
std::string ReadCameraText(int id, const std::string& feature);

// --- The managed camera module's check of the entry's struct layout ------------------------
// Need the managed camera module loaded (a dialog connected to a camera).

// "" when the module's copies of the entry's C structs match the entry; otherwise the error the
// module raises.
std::string EntryLayoutFault();
// The check against the entry's answers with one made wrong: struct `which`'s (OrvixLayoutStruct)
// field `field` (-1 for the struct itself) moved by `offsetDelta` bytes and grown by `sizeDelta`,
// the struct given `countDelta` fields more (+1) or fewer (-1).
std::string EntryLayoutFaultAltered(int which, int field, int offsetDelta, int sizeDelta,
                                    int countDelta);
// The check of a copy of OrvixFrameInfo whose pixel format is 4 bytes short, the struct's size
// the same.
std::string EntryLayoutFaultOfShortCopy();
// From the module's next call into the entry on, it checks against altered answers (as
// EntryLayoutFaultAltered), until RestoreEntryLayout.
void AlterEntryLayout(int which, int field, int offsetDelta, int sizeDelta, int countDelta);
void RestoreEntryLayout();

// --- Dialog windows (with a display only) ---------------------------------------------------

// Whether the component dialogs open windows (DISPLAY is set and not empty).
bool WindowsEnabled();
// Windows the components have created so far.
int WindowsOpened();
// The components' windows not yet disposed, on screen or not.
int WindowsAlive();
// Where toolkit or drawing objects were made, used or freed off the window thread, a line each
// naming the thread; empty when nowhere.
std::string ThreadViolations();
// The window thread's check, run on the calling thread.
void CheckWindowThreadHere(const std::string& what);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct WindowInfo {
    Rect client;                 // the client area on screen
    unsigned long topLevel = 0;  // the X window that window managers see
    int number = 0;              // windows are numbered as the components make them
};

// Waits until a window with this title, made after window number `newerThan`, is visible and
// drawn; throws std::runtime_error when none appears within the component's limit.
WindowInfo WaitForWindow(const std::string& title, int newerThan = 0);
// The named control of that window, on screen.
Rect ControlBounds(const std::string& title, const std::string& control);
// A control's text; for the selection list one line per camera, "[x] " or "[ ] " first.
std::string ControlText(const std::string& title, const std::string& control);
// Every shown label, button and check box of the window whose text its bounds cut, one a line
// ("name \"text\": needs WxH, has WxH"); empty when none is.
std::string ClippedText(const std::string& title);
bool ControlEnabled(const std::string& title, const std::string& control);
bool ControlVisible(const std::string& title, const std::string& control);
// Works a control from the window thread as a person would: "set" (number field, track bar,
// or list with item numbers like "0,2"), "click" (button), "close" (the window).
void ActOnWindow(const std::string& title, const std::string& control, const std::string& action,
                 const std::string& value = "");
// Returns once the windows have handled all input sent so far and drawn everything.
void SettleWindows();

}  // namespace OrvixProbe
