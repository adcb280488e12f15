// The only code that calls the camera control dialog component.
#pragma once

#include <string_view>

#include "GcRoot.h"
#include "external/ComponentContract.h"

namespace Orvix {
class CameraBase;
}

namespace Orvix_ILBridge {

class ILBridge_CameraControlDialog {
  public:
    // Creates the component object; its module is loaded on the first construction.
    ILBridge_CameraControlDialog();
    // A dialog on screen is neither hidden nor closed; a connected one is disconnected first, so
    // that its window stops using the host's camera before the host's dialog object is gone.
    // Then the handle is released.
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

  private:
    gcroot<OrvixManaged::Gui::CameraControlDialog> m_dialog;
    bool m_connected = false;
};

}  // namespace Orvix_ILBridge
