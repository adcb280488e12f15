#include "ILBridge_CameraControlDialog.h"

#include <cstdint>

#include "ComponentClass.h"
#include "MemberCall.h"
#include "OrvixCamera.h"
#include "ParentWindow.h"
#include "platform/RuntimeHost.h"
#include "runtime/ManagedCall.h"

namespace Orvix::Bridge {
namespace {

using Orvix::Runtime::Constructor;
using Orvix::Runtime::FindThunk;
using Orvix::Runtime::FindThunkIfAny;
using Orvix::Runtime::Invoke;
using Orvix::Runtime::NewObject;
using Orvix::Runtime::NewString;

using Action = void (*)(MonoObject*, MonoException**);
using IntAction = void (*)(MonoObject*, int32_t, MonoException**);
using ObjectAction = void (*)(MonoObject*, MonoObject*, MonoException**);
using StringAction = void (*)(MonoObject*, MonoString*, MonoException**);
using PointerAction = void (*)(MonoObject*, intptr_t, MonoException**);
using Predicate = MonoBoolean (*)(MonoObject*, MonoException**);
using RectAction = void (*)(MonoObject*, int32_t, int32_t, int32_t, int32_t, MonoException**);
using NotifierAction = void (*)(MonoObject*, intptr_t, int64_t, MonoException**);

// The members every component has: looked up once per process, on the first construction that
// finds the component module; a failed lookup is tried again by the next construction.
struct ControlDialogMembers {
    MonoClass* klass;
    Constructor construct;
    ObjectAction connect;
    Action disconnect;
    Action show;
    IntAction showParented;
    Action showModal;
    IntAction showModalParented;
    Action hide;
    Predicate isVisible;
    StringAction setTitle;

    static const ControlDialogMembers& Get() {
        static const ControlDialogMembers members = [] {
            MonoClass* k = LoadComponentClass<OrvixManaged::Gui::CameraControlDialog>();
            return ControlDialogMembers{
                k,
                FindThunk<Constructor>(k, ".ctor", 0),
                FindThunk<ObjectAction>(k, "Connect", 1),
                FindThunk<Action>(k, "Disconnect", 0),
                FindThunk<Action>(k, "Show", 0),
                FindThunk<IntAction>(k, "Show", 1),
                FindThunk<Action>(k, "ShowModal", 0),
                FindThunk<IntAction>(k, "ShowModal", 1),
                FindThunk<Action>(k, "Hide", 0),
                FindThunk<Predicate>(k, "IsVisible", 0),
                FindThunk<StringAction>(k, "SetTitle", 1),
            };
        }();
        return members;
    }
};

// The managed camera module is needed at the latest on the first Connect.
struct CameraWrapperMembers {
    MonoClass* camera;
    Constructor constructCamera;
    MonoClass* gigECamera;
    Constructor constructGigECamera;
    PointerAction setCamera;  // declared on ManagedCameraBase

    static const CameraWrapperMembers& Get() {
        static const CameraWrapperMembers members = [] {
            MonoClass* camera = LoadComponentClass<OrvixManaged::ManagedCamera>();
            MonoClass* gige = LoadComponentClass<OrvixManaged::ManagedGigECamera>();
            return CameraWrapperMembers{
                camera,
                FindThunk<Constructor>(camera, ".ctor", 0),
                gige,
                FindThunk<Constructor>(gige, ".ctor", 0),
                FindThunk<PointerAction>(camera, "SetCamera", 1),
            };
        }();
        return members;
    }
};

using Call = MemberCall<ControlDialogMembers>;

// Not one of the members every component has: looked up on the first destruction, and a
// component without it is left to its finalizer.
struct ControlDialogRelease {
    Action dispose;

    static const ControlDialogRelease& Get() {
        static const ControlDialogRelease members{
            FindThunkIfAny<Action>(ControlDialogMembers::Get().klass, "Dispose", 0)};
        return members;
    }
};

// Members beyond those every component has, each looked up on its first call so that a component
// without it still constructs; the call of one it lacks throws System.MissingMethodException,
// touches nothing, and the next call looks again.
struct ControlDialogPlacement {
    RectAction setPlacement;

    static const ControlDialogPlacement& Get() {
        static const ControlDialogPlacement members{
            FindThunk<RectAction>(ControlDialogMembers::Get().klass, "SetPlacement", 4)};
        return members;
    }
};

struct ControlDialogNotifier {
    NotifierAction setNotifier;

    static const ControlDialogNotifier& Get() {
        static const ControlDialogNotifier members{
            FindThunk<NotifierAction>(ControlDialogMembers::Get().klass, "SetNotifier", 2)};
        return members;
    }
};

}  // namespace

ILBridge_CameraControlDialog::ILBridge_CameraControlDialog() {
    const Call call;
    // The new object is a raw reference until this assignment gives it a strong handle, so call
    // must still be alive here.
    m_dialog = NewObject(call->klass, call->construct);
}

ILBridge_CameraControlDialog::~ILBridge_CameraControlDialog() {
    // A destructor reports nothing: the window keeps what it had, and the camera library refuses
    // its calls once the camera is gone.
    try {
        if (m_connected) {
            Disconnect();
        }
    } catch (...) {
    }
    try {
        Release();
    } catch (...) {
    }
}

void ILBridge_CameraControlDialog::Release() {
    const auto& release = AttachAndLookUp<ControlDialogRelease>();
    if (release.dispose == nullptr) {
        return;
    }
    Orvix::Runtime::GcUnsafeRegion region;
    Invoke(release.dispose, *m_dialog);
}

void ILBridge_CameraControlDialog::Connect(Orvix::CameraBase* camera) {
    // Both member tables before the region: a first lookup may wait for another thread's.
    Orvix::Platform::AttachCurrentThread();
    // Fetched even for a null camera, so a camera module that cannot be loaded fails Connect
    // before the dialog is touched.
    const auto& wrappers = CameraWrapperMembers::Get();
    const Call call;
    MonoObject* wrapper = nullptr;
    // GigE first: a GigECamera is a Camera too.
    if (auto* gige = dynamic_cast<Orvix::GigECamera*>(camera)) {
        wrapper = NewObject(wrappers.gigECamera, wrappers.constructGigECamera);
        // The address crosses as a plain integer, so it must already point to the class the
        // wrapper stands for: GigECamera here, Camera in the other branch. With multiple
        // inheritance the two casts can give different addresses for one object.
        Invoke(wrappers.setCamera, wrapper, reinterpret_cast<intptr_t>(gige));
    } else {
        // A null camera and an object of neither class both end here; the cast below then yields
        // null and the wrapper is given 0.
        wrapper = NewObject(wrappers.camera, wrappers.constructCamera);
        Invoke(wrappers.setCamera, wrapper,
               reinterpret_cast<intptr_t>(dynamic_cast<Orvix::Camera*>(camera)));
    }
    Invoke(call->connect, *m_dialog, wrapper);
    // Set only after the component accepted the wrapper; if an earlier step throws, the flag keeps
    // its former value, true when a previous camera is still bound.
    m_connected = true;
}

void ILBridge_CameraControlDialog::Disconnect() {
    const Call call;
    Invoke(call->disconnect, *m_dialog);
    // Cleared last, so that after a throwing Disconnect the destructor tries once more.
    m_connected = false;
}

void ILBridge_CameraControlDialog::Hide() {
    const Call call;
    Invoke(call->hide, *m_dialog);
}

void ILBridge_CameraControlDialog::Show() {
    const Call call;
    Invoke(call->show, *m_dialog);
}

void ILBridge_CameraControlDialog::Show(void* parentWindow) {
    const Call call;
    // The thunk takes 32 bits, so a handle of 0x100000005 arrives as 5.
    Invoke(call->showParented, *m_dialog, ParentWindowValue(parentWindow));
}

void ILBridge_CameraControlDialog::ShowModal() {
    const Call call;
    Invoke(call->showModal, *m_dialog);
}

void ILBridge_CameraControlDialog::ShowModal(void* parentWindow) {
    const Call call;
    Invoke(call->showModalParented, *m_dialog, ParentWindowValue(parentWindow));
}

bool ILBridge_CameraControlDialog::IsVisible() {
    const Call call;
    return Invoke(call->isVisible, *m_dialog) != 0;
}

void ILBridge_CameraControlDialog::SetTitle(std::u16string_view title) {
    const Call call;
    // The new string has no handle of its own and is used only while call is alive.
    Invoke(call->setTitle, *m_dialog, NewString(title));
}

void ILBridge_CameraControlDialog::SetPlacement(int32_t x, int32_t y, int32_t width,
                                                int32_t height) {
    const auto& placement = AttachAndLookUp<ControlDialogPlacement>();
    const Call call;
    Invoke(placement.setPlacement, *m_dialog, x, y, width, height);
}

void ILBridge_CameraControlDialog::SetNotifier(Notifier notifier, int64_t key) {
    const auto& notifying = AttachAndLookUp<ControlDialogNotifier>();
    const Call call;
    Invoke(notifying.setNotifier, *m_dialog, reinterpret_cast<intptr_t>(notifier), key);
}

}  // namespace Orvix::Bridge
