#include "DialogRecord.h"
#include "OrvixGUI.h"
#include "TitleWidening.h"
#include "bridge/ILBridge_CameraSelectionDialog.h"
#include "resolver/AssemblyResolver.h"

namespace Orvix {

struct CameraSelectionDlg::CamSelectionData {
    // Set by CameraSelectionDlg once the bridge exists; owned and freed by it.
    Orvix_ILBridge::ILBridge_CameraSelectionDialog* m_pBridge = nullptr;
    // Subscribed by the record's own construction, before NewDialogRecord makes the bridge.
    ::AssemblyResolver::AssemblyResolver m_resolver;
};

CameraSelectionDlg::CameraSelectionDlg()
    : m_pCamSelectionData(
          NewDialogRecord<CamSelectionData, Orvix_ILBridge::ILBridge_CameraSelectionDialog>()) {}

CameraSelectionDlg::~CameraSelectionDlg() { DeleteDialogRecord(m_pCamSelectionData); }

void CameraSelectionDlg::ShowModal(bool* confirmed, ZetGuid* guids, unsigned int* count) {
    m_pCamSelectionData->m_pBridge->ShowModal(confirmed, guids, count);
}

void CameraSelectionDlg::GetSelectedCameraGuids(ZetGuid* guids, unsigned int* count) {
    m_pCamSelectionData->m_pBridge->GetSelectedCameraGuids(guids, count);
}

void CameraSelectionDlg::SetTitle(const char* title) {
    const WideTitle wide(title);
    m_pCamSelectionData->m_pBridge->SetTitle(wide.View());
}

void CameraSelectionDlg::SetTitleUtf8(std::string_view title) {
    const std::u16string wide = Utf8Title(title);
    m_pCamSelectionData->m_pBridge->SetTitle(wide);
}

}  // namespace Orvix
