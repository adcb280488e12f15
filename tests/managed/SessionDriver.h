// The session tests' way into the managed camera module: the test-only SessionDriver assembly,
// called through the runtime's API. Needs the runtime the library started.
#pragma once

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "ComponentProbe.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace OrvixSessionTest {

// Turns static C++ calls into calls on static methods of the managed SessionDriver class. Load has
// to run first, since it starts the runtime and stores the class that the other calls look their
// methods up in. Start returns an integer id, and the calls about one session pass it back.
// Arguments are packed as an array of pointers, Call invokes the method and turns a managed
// exception into a C++ one, and small helpers unpack the result.
class Driver {
  public:
    // Loads the managed camera module the way a host's first Connect does, then the driver.
    static void Load() {
        Orvix::Camera camera;
        Orvix::CameraControlDlg dialog;
        dialog.Connect(&camera);
        dialog.Disconnect();
        // The Mono calls below need the current thread to be known to the runtime.
        OrvixProbe::AttachCurrentThread();
        MonoAssembly* driver =
            mono_domain_assembly_open(mono_get_root_domain(), ORVIX_SESSION_DRIVER);
        if (driver == nullptr) {
            throw std::runtime_error("cannot load " ORVIX_SESSION_DRIVER);
        }
        Class() = mono_class_from_name(mono_assembly_get_image(driver), "", "SessionDriver");
        if (Class() == nullptr) {
            throw std::runtime_error("no SessionDriver class");
        }
    }

    // A session on the host's camera, as the control dialog binds it.
    static int Start(Orvix::Camera& camera, bool holding = false) {
        // The cast picks the address to pass: that of the GigECamera object if it is one,
        // otherwise that of the plain Camera. The flag sent along tells the managed side which of
        // the two it got. Only an address crosses over, so the camera must outlive the session.
        auto* gige = dynamic_cast<Orvix::GigECamera*>(&camera);
        std::int64_t address = gige != nullptr ? reinterpret_cast<std::intptr_t>(gige)
                                               : reinterpret_cast<std::intptr_t>(&camera);
        MonoBoolean isGige = gige != nullptr ? 1 : 0;
        MonoBoolean hold = holding ? 1 : 0;
        // The runtime takes value types by address, so these locals must have exactly the managed
        // parameters' sizes: a 64-bit integer and two one-byte booleans.
        void* args[] = {&address, &isGige, &hold};
        return Int(Call("Start", 3, args));
    }

    static void Set(int id, const std::string& feature, const std::string& value) {
        // Strings are reference types, so the object pointer itself goes into the array, while the
        // id goes by address.
        void* args[] = {&id, Text(feature), Text(value)};
        Call("Set", 3, args);
    }

    static void Trigger(int id) { Action("Trigger", id); }
    static void Pause(int id) { Action("Pause", id); }
    static void Resume(int id) { Action("Resume", id); }
    static void Block(int id) { Action("Block", id); }
    static void Unblock(int id) { Action("Unblock", id); }
    static void Stop(int id) { Action("Stop", id); }
    static void ReleaseHeld(int id) { Action("ReleaseHeld", id); }

    static bool WaitFinished(int id, int milliseconds) {
        void* args[] = {&id, &milliseconds};
        return Bool(Call("WaitFinished", 2, args));
    }
    static bool WaitIdle(int id, int milliseconds = 5000) {
        void* args[] = {&id, &milliseconds};
        return Bool(Call("WaitIdle", 2, args));
    }
    static bool SettleAll(int milliseconds) {
        void* args[] = {&milliseconds};
        return Bool(Call("SettleAll", 1, args));
    }
    // The count is a total since the session began, not a number of further frames: after 7
    // frames, waiting for one more means passing 8.
    static bool WaitFrames(int id, int count, int milliseconds = 5000) {
        void* args[] = {&id, &count, &milliseconds};
        return Bool(Call("WaitFrames", 3, args));
    }

    static int Frames(int id) { return Int(Ask("Frames", id)); }
    static int TakeBuffers(int id) { return Int(Ask("TakeBuffers", id)); }
    static std::string LastFrame(int id) { return String(Ask("LastFrame", id)); }
    static std::string Reports(int id) { return String(Ask("Reports", id)); }
    static std::string Acquisition(int id) { return String(Ask("Acquisition", id)); }
    static bool OnSessionThread(int id) { return Bool(Ask("OnSessionThread", id)); }

  private:
    // A function-local static lets this header hold the class pointer without a separate
    // definition. The returned reference is what lets Load assign to it.
    static MonoClass*& Class() {
        static MonoClass* klass = nullptr;
        return klass;
    }

    static MonoObject* Call(const char* name, int params, void** args) {
        // Matches on name and parameter count alone, not on types, so a changed managed signature
        // with the same count is still found and would misread the arguments.
        MonoMethod* method = mono_class_get_method_from_name(Class(), name, params);
        if (method == nullptr) {
            throw std::logic_error(std::string("no SessionDriver.") + name);
        }
        MonoObject* raised = nullptr;
        // The null target means a static method. With somewhere to put the exception, the runtime
        // returns it here instead of leaving it unhandled.
        MonoObject* result = mono_runtime_invoke(method, nullptr, args, &raised);
        if (raised != nullptr) {
            MonoString* message = mono_object_to_string(raised, nullptr);
            char* text = message != nullptr ? mono_string_to_utf8(message) : nullptr;
            // Copies the text into a C++ string first, because the runtime's buffer is freed
            // before the throw.
            std::string what = std::string("SessionDriver.") + name + ": " + (text ? text : "");
            mono_free(text);
            throw std::runtime_error(what);
        }
        return result;
    }

    static MonoObject* Ask(const char* name, int id) {
        void* args[] = {&id};
        return Call(name, 1, args);
    }

    static void Action(const char* name, int id) { Ask(name, id); }

    static MonoString* Text(const std::string& text) {
        return mono_string_new(mono_get_root_domain(), text.c_str());
    }

    // Unboxing gives a pointer into the managed object, so the value is copied out at once; the
    // method must really return a 32-bit integer.
    static int Int(MonoObject* boxed) { return *static_cast<int*>(mono_object_unbox(boxed)); }

    static bool Bool(MonoObject* boxed) {
        return *static_cast<MonoBoolean*>(mono_object_unbox(boxed)) != 0;
    }

    // Strings are not boxed, so the result is cast rather than unboxed, and its UTF-8 copy has to
    // be freed here.
    static std::string String(MonoObject* string) {
        char* utf8 = mono_string_to_utf8(reinterpret_cast<MonoString*>(string));
        std::string out(utf8);
        mono_free(utf8);
        return out;
    }
};

}  // namespace OrvixSessionTest
