// The only code that calls the camera selection dialog component.
#pragma once

#include <string_view>

#include "GcRoot.h"
#include "external/ComponentContract.h"

namespace Orvix {
struct ZetGuid;
}

namespace Orvix::Bridge {

class ILBridge_CameraSelectionDialog {
  public:
    ILBridge_CameraSelectionDialog();
    ~ILBridge_CameraSelectionDialog() = default;

    ILBridge_CameraSelectionDialog(const ILBridge_CameraSelectionDialog&) = delete;
    ILBridge_CameraSelectionDialog& operator=(const ILBridge_CameraSelectionDialog&) = delete;

    // Runs the component's ShowModal and stores its answer in `*confirmed`; only on confirmation
    // asks for the identifiers, writes their number to `*count` and copies at most the capacity
    // that `*count` held into `guids`.
    void ShowModal(bool* confirmed, Orvix::ZetGuid* guids, unsigned int* count);
    // Asks the component for its last confirmed selection and copies it out as ShowModal does.
    void GetSelectedCameraGuids(Orvix::ZetGuid* guids, unsigned int* count);
    void SetTitle(std::u16string_view title);
    // The host's camera list, one camera a line (see CameraSelectionDialog.SetCameras).
    void SetCameras(std::u16string_view lines);

  private:
    gcroot<OrvixManaged::Gui::CameraSelectionDialog> m_dialog;
};

}  // namespace Orvix::Bridge
