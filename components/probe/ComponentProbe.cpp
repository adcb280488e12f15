/*
 * Lets native code call into managed classes in a Mono runtime that already runs in this process;
 * the runtime is not started here. Most functions pack their arguments and go through CallGui or
 * CallLayoutHooks, which attach the thread, find class and method by name, and invoke the method
 * as a static one. Call turns a managed exception into std::runtime_error, while a missing module,
 * class or method is a std::logic_error. Results come back as managed objects and are copied into
 * C++ values before returning. Window positions travel as text, numbers parted by spaces.
 */
#include "ComponentProbe.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>
#include <mono/metadata/row-indexes.h>
#include <mono/metadata/threads.h>

#include <cstdint>
#include <stdexcept>

#include "LoadedAssembly.h"

namespace OrvixProbe {
namespace {

// Returns the root domain with the calling thread attached to it, so it must come before other
// runtime calls on a thread. Throws std::logic_error while there is no root domain.
MonoDomain* Domain() {
    MonoDomain* root = mono_get_root_domain();
    if (root == nullptr) {
        throw std::logic_error("probe: the runtime is not running; construct a dialog first");
    }
    // A thread Mono does not know has no current domain. Once attached it has one, so later calls
    // on the same thread skip this.
    if (mono_domain_get() == nullptr) {
        mono_thread_attach(root);
    }
    return root;
}

// A null string and an empty one both come out as "", so callers cannot tell them apart.
std::string Text(MonoObject* string) {
    if (string == nullptr) {
        return {};
    }
    // Mono allocates this copy for the caller, who must release it with mono_free.
    char* utf8 = mono_string_to_utf8(reinterpret_cast<MonoString*>(string));
    std::string out(utf8);
    mono_free(utf8);
    return out;
}

// Looks only among assemblies already loaded and loads none, so the module must have been brought
// in before the call.
MonoClass* ClassIn(const char* assembly, const char* nameSpace, const char* name) {
    MonoAssembly* loaded = FindLoaded(assembly);
    if (loaded == nullptr) {
        throw std::logic_error(std::string("probe: module not loaded: ") + assembly);
    }
    MonoClass* klass = mono_class_from_name(mono_assembly_get_image(loaded), nameSpace, name);
    if (klass == nullptr) {
        throw std::logic_error(std::string("probe: no class ") + nameSpace + "." + name);
    }
    return klass;
}

MonoClass* GuiClass(const char* name) {
    return ClassIn("OrvixCameraControld_v110", "OrvixManaged.Gui", name);
}

// Unlike ClassIn this gives null for an unknown name. Passed on to Method, the null skips its loop
// and ends in the "no method" error.
MonoClass* Corlib(const char* nameSpace, const char* name) {
    return mono_class_from_name(mono_get_corlib(), nameSpace, name);
}

// Mono's lookup covers just the class it is given, so the loop climbs through the parents; the
// most derived match wins. Overloads are told apart by parameter count alone, not by type, which
// is why LoadModule searches for itself.
MonoMethod* Method(MonoClass* klass, const char* name, int params) {
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c)) {
        if (MonoMethod* m = mono_class_get_method_from_name(c, name, params)) {
            return m;
        }
    }
    throw std::logic_error(std::string("probe: no method ") + name);
}

// Gives "Namespace.Class: message", such as "System.ArgumentException: bad id". If the Message
// getter itself raises, the text ends after the colon and space, so that reporting one exception
// does not throw another.
std::string ExceptionText(MonoObject* exception) {
    MonoClass* klass = mono_object_get_class(exception);
    MonoMethod* getter = mono_property_get_get_method(
        mono_class_get_property_from_name(mono_get_exception_class(), "Message"));
    MonoObject* failed = nullptr;
    MonoObject* message = mono_runtime_invoke(getter, exception, nullptr, &failed);
    return std::string(mono_class_get_namespace(klass)) + "." + mono_class_get_name(klass) + ": " +
           (failed == nullptr ? Text(message) : std::string());
}

// Runs exactly the method given, with no virtual dispatch; callers that need an override resolve
// it first with mono_object_get_virtual_method. `self` is null for static methods. Because
// `raised` is passed, Mono hands an exception back here instead of treating it as unhandled.
MonoObject* Call(MonoMethod* method, void* self, void** args) {
    MonoObject* raised = nullptr;
    MonoObject* result = mono_runtime_invoke(method, self, args, &raised);
    if (raised != nullptr) {
        throw std::runtime_error(ExceptionText(raised));
    }
    return result;
}

// Domain() comes first because the class lookup and the invocation need an attached thread. The
// null `self` means that only static methods can be reached this way.
MonoObject* CallGui(const char* klass, const char* method, int params, void** args) {
    Domain();
    return Call(Method(GuiClass(klass), method, params), nullptr, args);
}

// The object must be a boxed 32-bit integer: the type is not checked, and four bytes are read
// whatever it holds. Booleans and doubles are therefore unboxed by their own casts elsewhere.
int Unbox(MonoObject* boxed) { return *static_cast<int*>(mono_object_unbox(boxed)); }

MonoObject* CurrentDomainObject() {
    Domain();
    return Call(Method(Corlib("System", "AppDomain"), "get_CurrentDomain", 0), nullptr, nullptr);
}

// The delegates subscribed to AppDomain.AssemblyResolve whose target is this library's handler.
std::vector<MonoObject*> ResolverDelegates() {
    MonoObject* domain = CurrentDomainObject();
    // Reads the field that stores the event's delegate, since an event itself offers only add and
    // remove. This relies on the field being named like the event.
    MonoClassField* field =
        mono_class_get_field_from_name(Corlib("System", "AppDomain"), "AssemblyResolve");
    MonoObject* handlers = mono_field_get_value_object(mono_domain_get(), field, domain);
    std::vector<MonoObject*> mine;
    // An event without subscribers is a null field, not an empty list.
    if (handlers == nullptr) {
        return mine;
    }
    // Virtual: a multicast delegate lists all its targets, Delegate's own version just itself.
    MonoMethod* invocationList = mono_object_get_virtual_method(
        handlers, Method(Corlib("System", "Delegate"), "GetInvocationList", 0));
    auto* list = reinterpret_cast<MonoArray*>(Call(invocationList, handlers, nullptr));
    MonoMethod* getMethod = Method(Corlib("System", "Delegate"), "get_Method", 0);
    MonoMethod* getName = Method(Corlib("System.Reflection", "MemberInfo"), "get_Name", 0);
    for (uintptr_t i = 0; i < mono_array_length(list); ++i) {
        MonoObject* handler = mono_array_get(list, MonoObject*, i);
        MonoObject* info = Call(getMethod, handler, nullptr);
        // MemberInfo's get_Name is abstract, so the override of the object's real class must be
        // found before invoking. Handlers are matched by method name alone, whatever class
        // declares them.
        if (Text(Call(mono_object_get_virtual_method(info, getName), info, nullptr)) ==
            "OnResolveFailed") {
            mine.push_back(handler);
        }
    }
    return mine;
}

}  // namespace

// Asks without throwing, so it can be called before the runtime is up, where the functions that go
// through Domain() would throw.
bool RuntimeRunning() { return mono_get_root_domain() != nullptr; }

void AttachCurrentThread() { Domain(); }

std::vector<std::string> TakeJournal() {
    auto* entries = reinterpret_cast<MonoArray*>(CallGui("ComponentJournal", "Take", 0, nullptr));
    std::vector<std::string> lines;
    // The array belongs to the runtime, so each string is copied out; a null entry becomes "".
    for (uintptr_t i = 0; i < mono_array_length(entries); ++i) {
        lines.push_back(Text(mono_array_get(entries, MonoObject*, i)));
    }
    return lines;
}

void EchoJournal(bool on) {
    // Stays null when `on` is false, so set_Echo receives either the console's writer or null.
    MonoObject* out = nullptr;
    if (on) {
        out = Call(Method(Corlib("System", "Console"), "get_Out", 0), nullptr, nullptr);
    }
    // Mono takes a reference argument as the object pointer itself, whereas a value argument, such
    // as the int in DescribeControlDialog, is passed by its address.
    void* args[] = {out};
    CallGui("ComponentJournal", "set_Echo", 1, args);
}

std::string DescribeControlDialog(int id) {
    void* args[] = {&id};
    return Text(CallGui("CameraControlDialog", "DescribeById", 1, args));
}

std::u16string LastTitle() {
    auto* title =
        reinterpret_cast<MonoString*>(CallGui("ComponentJournal", "get_LastTitle", 0, nullptr));
    if (title == nullptr) {
        return {};
    }
    // The length comes from the string and not from a terminator, so embedded zero characters
    // survive. The characters belong to the managed string and are copied, with nothing to free.
    return std::u16string(reinterpret_cast<const char16_t*>(mono_string_chars(title)),
                          static_cast<std::size_t>(mono_string_length(title)));
}

// Properties are read through their getters: counter "Opened" calls get_Opened. The property must
// be static and a 32-bit integer, as Unbox does not check. The joined name is a temporary that
// lives until the whole expression ends, so its c_str() holds during the call.
int ComponentCounter(const char* klass, const char* counter) {
    return Unbox(CallGui(klass, (std::string("get_") + counter).c_str(), 0, nullptr));
}

void ArmFault(const std::string& member) {
    void* args[] = {mono_string_new(Domain(), member.c_str())};
    CallGui("ComponentFaults", "Arm", 1, args);
}

void ArmFaultWith(const std::string& member, const std::string& kind,
                  const std::u16string& message) {
    // The message goes over as UTF-16 with an explicit length, so its code units arrive
    // unconverted, zeros included. The other two are UTF-8 and end at their first zero byte.
    void* args[] = {
        mono_string_new(Domain(), member.c_str()), mono_string_new(Domain(), kind.c_str()),
        mono_string_new_utf16(Domain(), reinterpret_cast<const mono_unichar2*>(message.data()),
                              static_cast<int32_t>(message.size()))};
    CallGui("ComponentFaults", "ArmWith", 3, args);
}

void ClearFaults() { CallGui("ComponentFaults", "Clear", 0, nullptr); }

void ScriptCancel() { CallGui("SelectionScript", "Cancel", 0, nullptr); }

void ScriptConfirmGenerated(int count) {
    void* args[] = {&count};
    CallGui("SelectionScript", "ConfirmGenerated", 1, args);
}

void ScriptConfirmGeneratedAlways(int count) {
    void* args[] = {&count};
    CallGui("SelectionScript", "ConfirmGeneratedAlways", 1, args);
}

void ScriptConfirmAllListed() { CallGui("SelectionScript", "ConfirmAllListed", 0, nullptr); }

void ScriptConfirmNull() { CallGui("SelectionScript", "ConfirmNull", 0, nullptr); }

void ScriptConfirmWithNullEntry(int count, int nullIndex) {
    // Arguments are matched by position only, so this order must be that of the managed
    // parameters; swapping two ints would raise no error.
    void* args[] = {&count, &nullIndex};
    CallGui("SelectionScript", "ConfirmWithNullEntry", 2, args);
}

void ClearScript() { CallGui("SelectionScript", "Clear", 0, nullptr); }

// Derives four words from one index, wrapping modulo 2^32 where unsigned has 32 bits. Index 1
// gives 1, 0x5a5a5a5b, 2654435761 and 0xfffffffe. Each formula is one-to-one (the multiplier is
// odd), so two different indexes differ in every word. Any `word` other than 0, 1 or 2 gives the
// complement.
unsigned GeneratedGuidWord(unsigned index, int word) {
    switch (word) {
        case 0:
            return index;
        case 1:
            return index ^ 0x5a5a5a5au;
        case 2:
            return index * 2654435761u;
        default:
            return ~index;
    }
}

// The first collection finds unreachable objects and queues those with finalizers, the wait lets
// the finalizers run, and the second collection can then reclaim those objects. With one
// collection alone, finalizable objects would still be held.
void CollectFully() {
    Domain();
    MonoClass* gc = Corlib("System", "GC");
    Call(Method(gc, "Collect", 0), nullptr, nullptr);
    Call(Method(gc, "WaitForPendingFinalizers", 0), nullptr, nullptr);
    Call(Method(gc, "Collect", 0), nullptr, nullptr);
}

// A module that is not loaded gives "" here, while ReferencesOf throws for it.
std::string LoadedModulePath(const std::string& simpleName) {
    Domain();
    MonoAssembly* loaded = FindLoaded(simpleName);
    return loaded == nullptr ? std::string()
                             : mono_image_get_filename(mono_assembly_get_image(loaded));
}

// Counted afresh from the event's field on each call, so it follows handlers being added and
// removed.
int ResolverSubscriptions() { return static_cast<int>(ResolverDelegates().size()); }

// Invokes the matching delegates one by one instead of raising the event, so each gives its own
// answer. The answers keep the order of the invocation list; a handler that returns null adds "",
// so there is one entry for each handler. A handler that raises ends the whole call with
// std::runtime_error.
std::vector<std::string> AskEachResolver(const std::string& displayName) {
    MonoDomain* domain = Domain();
    MonoClass* argsClass = Corlib("System", "ResolveEventArgs");
    // mono_object_new only allocates, so the constructor has to be invoked separately before the
    // object is used.
    MonoObject* eventArgs = mono_object_new(domain, argsClass);
    void* ctorArgs[] = {mono_string_new(domain, displayName.c_str())};
    Call(Method(argsClass, ".ctor", 1), eventArgs, ctorArgs);
    MonoMethod* getLocation = Method(Corlib("System.Reflection", "Assembly"), "get_Location", 0);

    std::vector<std::string> answers;
    for (MonoObject* handler : ResolverDelegates()) {
        // The handler's two parameters are the sender, null here, and the event's arguments.
        void* args[] = {nullptr, eventArgs};
        MonoMethod* invoke = Method(mono_object_get_class(handler), "Invoke", 2);
        MonoObject* assembly = Call(invoke, handler, args);
        answers.push_back(assembly == nullptr
                              ? std::string()
                              : Text(Call(mono_object_get_virtual_method(assembly, getLocation),
                                          assembly, nullptr)));
    }
    return answers;
}

// Returns the loaded assembly's location or, when loading fails, the exception's text; a failed
// load does not throw. Callers tell the two apart by the text, as in
// "System.IO.FileNotFoundException: ...".
std::string LoadModule(const std::string& displayName) {
    MonoDomain* domain = Domain();
    MonoClass* assemblyClass = Corlib("System.Reflection", "Assembly");
    MonoMethod* load = nullptr;
    // Assembly.Load(string), not one of its other one-argument overloads.
    void* iterator = nullptr;
    // The iterator must start as null; Mono keeps its place in it between calls and returns null
    // after the last method.
    while (MonoMethod* m = mono_class_get_methods(assemblyClass, &iterator)) {
        MonoMethodSignature* signature = mono_method_signature(m);
        if (std::string(mono_method_get_name(m)) == "Load" &&
            mono_signature_get_param_count(signature) == 1) {
            void* paramIterator = nullptr;
            MonoType* param = mono_signature_get_params(signature, &paramIterator);
            if (mono_type_get_type(param) == MONO_TYPE_STRING) {
                load = m;
                break;
            }
        }
    }
    if (load == nullptr) {
        throw std::logic_error("probe: no Assembly.Load(string)");
    }
    void* args[] = {mono_string_new(domain, displayName.c_str())};
    MonoObject* raised = nullptr;
    // Invoked directly, not through Call, which would turn the exception into a C++ one instead of
    // a result.
    MonoObject* assembly = mono_runtime_invoke(load, nullptr, args, &raised);
    if (raised != nullptr) {
        return ExceptionText(raised);
    }
    MonoMethod* getLocation = Method(assemblyClass, "get_Location", 0);
    return Text(Call(mono_object_get_virtual_method(assembly, getLocation), assembly, nullptr));
}

std::vector<std::string> ReferencesOf(const std::string& simpleName) {
    Domain();
    MonoAssembly* loaded = FindLoaded(simpleName);
    if (loaded == nullptr) {
        throw std::logic_error("probe: module not loaded: " + simpleName);
    }
    MonoImage* image = mono_assembly_get_image(loaded);
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_ASSEMBLYREF);
    std::vector<std::string> references;
    for (int row = 0; row < mono_table_info_get_rows(table); ++row) {
        uint32_t columns[MONO_ASSEMBLYREF_SIZE];
        // Rows count from 0 here. The name column holds an offset into the string heap, not text,
        // and needs the lookup below; the version columns are plain numbers.
        mono_metadata_decode_row(table, row, columns, MONO_ASSEMBLYREF_SIZE);
        references.push_back(
            std::string(mono_metadata_string_heap(image, columns[MONO_ASSEMBLYREF_NAME])) + " " +
            std::to_string(columns[MONO_ASSEMBLYREF_MAJOR_VERSION]) + "." +
            std::to_string(columns[MONO_ASSEMBLYREF_MINOR_VERSION]) + "." +
            std::to_string(columns[MONO_ASSEMBLYREF_BUILD_NUMBER]) + "." +
            std::to_string(columns[MONO_ASSEMBLYREF_REV_NUMBER]));
    }
    return references;
}

double ReadCameraNumber(int id, const std::string& feature) {
    void* args[] = {&id, mono_string_new(Domain(), feature.c_str())};
    // Read as a double, since Unbox would take four bytes as an int. The managed method must
    // return a boxed double.
    return *static_cast<double*>(
        mono_object_unbox(CallGui("CameraControlDialog", "ReadCameraNumber", 2, args)));
}

void WriteCameraNumber(int id, const std::string& feature, double value) {
    void* args[] = {&id, mono_string_new(Domain(), feature.c_str()), &value};
    CallGui("CameraControlDialog", "WriteCameraNumber", 3, args);
}

std::string ReadCameraText(int id, const std::string& feature) {
    void* args[] = {&id, mono_string_new(Domain(), feature.c_str())};
    return Text(CallGui("CameraControlDialog", "ReadCameraText", 2, args));
}

namespace {

// The counterpart of CallGui for a class in another assembly and namespace. That assembly has to
// be loaded as well, or ClassIn throws.
MonoObject* CallLayoutHooks(const char* method, int params, void** args) {
    Domain();
    return Call(
        Method(ClassIn("OrvixManagedd_v110", "OrvixManaged", "EntryLayoutHooks"), method, params),
        nullptr, args);
}

}  // namespace

std::string EntryLayoutFault() { return Text(CallLayoutHooks("AgainstEntry", 0, nullptr)); }

std::string EntryLayoutFaultAltered(int which, int field, int offsetDelta, int sizeDelta,
                                    int countDelta) {
    // Five ints passed by address, in the managed method's order; AlterEntryLayout packs its own
    // the same way.
    void* args[] = {&which, &field, &offsetDelta, &sizeDelta, &countDelta};
    return Text(CallLayoutHooks("AgainstAlteredEntry", 5, args));
}

std::string EntryLayoutFaultOfShortCopy() {
    return Text(CallLayoutHooks("OfShortPixelFormatCopy", 0, nullptr));
}

void AlterEntryLayout(int which, int field, int offsetDelta, int sizeDelta, int countDelta) {
    void* args[] = {&which, &field, &offsetDelta, &sizeDelta, &countDelta};
    CallLayoutHooks("AlterEntry", 5, args);
}

void RestoreEntryLayout() { CallLayoutHooks("RestoreEntry", 0, nullptr); }

bool WindowsEnabled() {
    // MonoBoolean is a single byte, so reading it through Unbox would take in bytes beyond the
    // value.
    return *static_cast<MonoBoolean*>(
        mono_object_unbox(CallGui("DialogWindows", "get_Enabled", 0, nullptr)));
}

int WindowsOpened() { return Unbox(CallGui("DialogWindows", "get_Opened", 0, nullptr)); }

int WindowsAlive() { return Unbox(CallGui("DialogWindows", "get_Alive", 0, nullptr)); }

std::string ThreadViolations() {
    return Text(CallGui("DialogWindows", "get_ThreadViolations", 0, nullptr));
}

void CheckWindowThreadHere(const std::string& what) {
    void* args[] = {mono_string_new(Domain(), what.c_str())};
    CallGui("DialogWindows", "CheckWindowThreadHere", 1, args);
}

namespace {

// Reads "10 20" as 10 and 20: stoll uses two characters, the space is stepped over, and the rest
// is read from position 3. An empty text gives an empty list. Text that is no number makes stoll
// throw std::invalid_argument, and one too large std::out_of_range.
std::vector<long long> Numbers(const std::string& text) {
    std::vector<long long> numbers;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t used = 0;
        numbers.push_back(std::stoll(text.substr(at), &used));
        at += used;
        // Trailing spaces must be skipped here too, or the next round would hand stoll nothing but
        // spaces and it would throw.
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
    }
    return numbers;
}

// Takes the first four numbers and ignores more, so WaitForWindow can pass its list of six
// unchanged.
Rect ToRect(const std::vector<long long>& n) {
    if (n.size() < 4) {
        throw std::runtime_error("probe: not a rectangle");
    }
    return Rect{static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]),
                static_cast<int>(n[3])};
}

// Goes through Domain(), so the thread is attached before the string is allocated, even while an
// argument list is still being built.
MonoString* Managed(const std::string& text) { return mono_string_new(Domain(), text.c_str()); }

}  // namespace

WindowInfo WaitForWindow(const std::string& title, int newerThan) {
    void* args[] = {Managed(title), &newerThan};
    const auto n = Numbers(Text(CallGui("DialogWindows", "WaitForWindow", 2, args)));
    // The text must hold exactly six numbers: four for the client rectangle, then the top-level
    // window and the window's number.
    if (n.size() != 6) {
        throw std::runtime_error("probe: not a window description");
    }
    WindowInfo info;
    info.client = ToRect(n);
    info.topLevel = static_cast<unsigned long>(n[4]);
    info.number = static_cast<int>(n[5]);
    return info;
}

Rect ControlBounds(const std::string& title, const std::string& control) {
    void* args[] = {Managed(title), Managed(control)};
    // The rectangle comes as text, so an answer with fewer than four numbers ends in ToRect's
    // error and one that is not numeric in stoll's.
    return ToRect(Numbers(Text(CallGui("DialogWindows", "ControlBounds", 2, args))));
}

std::string ControlText(const std::string& title, const std::string& control) {
    void* args[] = {Managed(title), Managed(control)};
    return Text(CallGui("DialogWindows", "ControlText", 2, args));
}

std::string ClippedText(const std::string& title) {
    void* args[] = {Managed(title)};
    return Text(CallGui("DialogWindows", "ClippedText", 1, args));
}

bool ControlEnabled(const std::string& title, const std::string& control) {
    void* args[] = {Managed(title), Managed(control)};
    return *static_cast<MonoBoolean*>(
        mono_object_unbox(CallGui("DialogWindows", "ControlEnabled", 2, args)));
}

bool ControlVisible(const std::string& title, const std::string& control) {
    void* args[] = {Managed(title), Managed(control)};
    return *static_cast<MonoBoolean*>(
        mono_object_unbox(CallGui("DialogWindows", "ControlVisible", 2, args)));
}

void ActOnWindow(const std::string& title, const std::string& control, const std::string& action,
                 const std::string& value) {
    // All four strings are passed on every call; an empty `control` or `value` arrives as an empty
    // managed string, not as null.
    void* args[] = {Managed(title), Managed(control), Managed(action), Managed(value)};
    CallGui("DialogWindows", "Act", 4, args);
}

void SettleWindows() { CallGui("DialogWindows", "Settle", 0, nullptr); }

// get_BaseDirectory is an instance getter, so the domain object is passed as `self`; CallGui,
// which passes null, would not do.
std::string ApplicationBase() {
    MonoObject* domain = CurrentDomainObject();
    return Text(
        Call(Method(Corlib("System", "AppDomain"), "get_BaseDirectory", 0), domain, nullptr));
}

}  // namespace OrvixProbe
