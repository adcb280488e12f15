#include <limits>
#include <stdexcept>

#include "ControlNotifications.h"
#include "DialogRecord.h"
#include "OrvixGUI.h"
#include "TitleWidening.h"
#include "bridge/ILBridge_CameraControlDialog.h"
#include "resolver/AssemblyResolver.h"

namespace Orvix::Dialogs {
namespace {

// The component is told where to call once, with the first callback; a failure to tell it leaves
// the dialog with no callbacks, so that the next registration tries again.
void HookNotifications(const CameraControlDlg* dialog, Bridge::ILBridge_CameraControlDialog& bridge,
                       std::int64_t key) {
    if (key == 0) {
        return;
    }
    try {
        bridge.SetNotifier(&DeliverNotification, key);
    } catch (...) {
        DropCallbacks(dialog);
        throw;
    }
}

}  // namespace
}  // namespace Orvix::Dialogs

namespace Orvix {

struct CameraControlDlg::CamCtlData {
    // Set by CameraControlDlg once the bridge exists; owned and freed by it.
    Bridge::ILBridge_CameraControlDialog* m_pBridge = nullptr;
    // Subscribed by the record's own construction, which comes before the bridge's (see
    // NewDialogRecord): the runtime may find the component object's module only through it.
    Resolver::AssemblyResolver m_resolver;
};

CameraControlDlg::CameraControlDlg()
    : m_pCamCtlData(Dialogs::NewDialogRecord<CamCtlData, Bridge::ILBridge_CameraControlDialog>()) {}

CameraControlDlg::~CameraControlDlg() {
    // First, so that no callback starts once the component object is going.
    Dialogs::DropCallbacks(this);
    Dialogs::DeleteDialogRecord(m_pCamCtlData);
}

void CameraControlDlg::Connect(CameraBase* camera) { m_pCamCtlData->m_pBridge->Connect(camera); }

void CameraControlDlg::Disconnect() { m_pCamCtlData->m_pBridge->Disconnect(); }

void CameraControlDlg::Show() { m_pCamCtlData->m_pBridge->Show(); }

void CameraControlDlg::Show(void* parentWindow) { m_pCamCtlData->m_pBridge->Show(parentWindow); }

void CameraControlDlg::ShowModal() { m_pCamCtlData->m_pBridge->ShowModal(); }

void CameraControlDlg::ShowModal(void* parentWindow) {
    m_pCamCtlData->m_pBridge->ShowModal(parentWindow);
}

void CameraControlDlg::Hide() { m_pCamCtlData->m_pBridge->Hide(); }

bool CameraControlDlg::IsVisible() { return m_pCamCtlData->m_pBridge->IsVisible(); }

void CameraControlDlg::SetTitle(const char* title) {
    const Dialogs::WideTitle wide(title);
    m_pCamCtlData->m_pBridge->SetTitle(wide.View());
}

void CameraControlDlg::SetTitleUtf8(std::string_view title) {
    const std::u16string wide = Dialogs::Utf8Title(title);
    m_pCamCtlData->m_pBridge->SetTitle(wide);
}

void CameraControlDlg::SetPlacement(int x, int y, int width, int height) {
    constexpr int kLimit = 1 << 15;  // what an X window's position and size can hold
    if (width <= 0 || height <= 0 || width >= kLimit || height >= kLimit || x <= -kLimit ||
        x >= kLimit || y <= -kLimit || y >= kLimit) {
        throw std::invalid_argument(
            "CameraControlDlg::SetPlacement: the size must be positive and the position and size "
            "below 32768");
    }
    m_pCamCtlData->m_pBridge->SetPlacement(x, y, width, height);
}

void CameraControlDlg::OnClosed(std::function<void()> callback) {
    Dialogs::HookNotifications(this, *m_pCamCtlData->m_pBridge,
                               Dialogs::SetClosedCallback(this, std::move(callback)));
}

void CameraControlDlg::OnSettingChanged(
    std::function<void(std::string_view feature, std::string_view value)> callback) {
    Dialogs::HookNotifications(this, *m_pCamCtlData->m_pBridge,
                               Dialogs::SetSettingChangedCallback(this, std::move(callback)));
}

}  // namespace Orvix
