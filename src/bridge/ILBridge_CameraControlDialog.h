// The only code that calls the camera control dialog component.
#pragma once

#include <cstdint>
#include <string_view>

#include "GcRoot.h"
#include "external/ComponentContract.h"

namespace Orvix {
class CameraBase;
}

namespace Orvix::Bridge {

class ILBridge_CameraControlDialog {
  public:
    // Creates the component object; its module is loaded on the first construction.
    ILBridge_CameraControlDialog();
    // A dialog on screen is neither hidden nor closed; a connected one is disconnected first, so
    // that its window stops using the host's camera before the host's dialog object is gone.
    // A component that can be disposed is, so that a hidden window goes now rather than when
    // the component object is collected. Then the handle is released.
    ~ILBridge_CameraControlDialog();

    ILBridge_CameraControlDialog(const ILBridge_CameraControlDialog&) = delete;
    ILBridge_CameraControlDialog& operator=(const ILBridge_CameraControlDialog&) = delete;

    // Wraps the camera in a new ManagedGigECamera or ManagedCamera, bound to the address of the
    // object's GigECamera or Camera part, and connects the wrapper.
    void Connect(Orvix::CameraBase* camera);
    void Disconnect();
    void Hide();
    void Show();
    void Show(void* parentWindow);
    void ShowModal();
    void ShowModal(void* parentWindow);
    bool IsVisible();
    void SetTitle(std::u16string_view title);
    // Where the window opens (and a shown one moves to), and the size of its content.
    void SetPlacement(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // What the component calls, on its notification thread, when the person closes the window
    // (kind 1) or a change made in it took (kind 2, with the feature and its new value as
    // NUL-terminated UTF-8); `key` comes back with each call. A null notifier stops the calls.
    using Notifier = void (*)(std::int64_t key, std::int32_t kind, const char* feature,
                              const char* value);
    void SetNotifier(Notifier notifier, std::int64_t key);

  private:
    void Release();

    gcroot<OrvixManaged::Gui::CameraControlDialog> m_dialog;
    bool m_connected = false;
};

}  // namespace Orvix::Bridge
