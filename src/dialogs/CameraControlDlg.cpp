#include "DialogRecord.h"
#include "OrvixGUI.h"
#include "TitleWidening.h"
#include "bridge/ILBridge_CameraControlDialog.h"
#include "resolver/AssemblyResolver.h"

namespace Orvix {

struct CameraControlDlg::CamCtlData {
    // Set by CameraControlDlg once the bridge exists; owned and freed by it.
    Orvix_ILBridge::ILBridge_CameraControlDialog* m_pBridge = nullptr;
    // Subscribed by the record's own construction, which comes before the bridge's (see
    // NewDialogRecord): the runtime may find the component object's module only through it.
    ::AssemblyResolver::AssemblyResolver m_resolver;
};

CameraControlDlg::CameraControlDlg()
    : m_pCamCtlData(NewDialogRecord<CamCtlData, Orvix_ILBridge::ILBridge_CameraControlDialog>()) {}

CameraControlDlg::~CameraControlDlg() { DeleteDialogRecord(m_pCamCtlData); }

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
    const WideTitle wide(title);
    m_pCamCtlData->m_pBridge->SetTitle(wide.View());
}

void CameraControlDlg::SetTitleUtf8(std::string_view title) {
    const std::u16string wide = Utf8Title(title);
    m_pCamCtlData->m_pBridge->SetTitle(wide);
}

}  // namespace Orvix
