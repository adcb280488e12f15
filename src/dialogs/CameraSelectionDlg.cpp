/*
 * Puts the host-facing selection dialog on top of its bridge: each call goes through the dialog's
 * record to the bridge object, which runs the managed component. Text is converted to UTF-16 on
 * the way. A camera list is first flattened into one string of tab-separated lines, so it crosses
 * to the component as a single argument.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "DialogRecord.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "TitleWidening.h"
#include "bridge/ILBridge_CameraSelectionDialog.h"
#include "resolver/AssemblyResolver.h"

namespace Orvix::Dialogs {
namespace {

std::string Field(std::string text) {
    // Tabs and line breaks separate columns and cameras, so one inside a value would shift what
    // follows; "A\tB" becomes "A B".
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// One line a camera, in the camera entry's format for discovery with states, which the component
// reads.
std::string Lines(const std::vector<CameraInfo>& cameras) {
    std::string lines;
    for (const CameraInfo& info : cameras) {
        // Twelve columns in fixed order. An empty text still gets its tab, so later columns keep
        // their positions.
        lines += ToString(info.guid) + '\t' + std::to_string(static_cast<int>(info.transport)) +
                 '\t' + Field(info.vendor) + '\t' + Field(info.model) + '\t' + Field(info.serial) +
                 '\t' + Field(info.address) + '\t' + std::to_string(static_cast<int>(info.state)) +
                 '\t' + Field(info.reason) + '\t' + Field(info.interfaceName) + '\t' +
                 Field(info.interfaceAddress) + '\t' + Field(info.macAddress) + '\t' +
                 Field(info.interfaceMask) + '\n';
    }
    return lines;
}

}  // namespace
}  // namespace Orvix::Dialogs

namespace Orvix {

struct CameraSelectionDlg::CamSelectionData {
    // Set by CameraSelectionDlg once the bridge exists; owned and freed by it.
    Bridge::ILBridge_CameraSelectionDialog* m_pBridge = nullptr;
    // Subscribed by the record's own construction, before NewDialogRecord makes the bridge.
    Resolver::AssemblyResolver m_resolver;
};

CameraSelectionDlg::CameraSelectionDlg()
    : m_pCamSelectionData(
          Dialogs::NewDialogRecord<CamSelectionData, Bridge::ILBridge_CameraSelectionDialog>()) {}

CameraSelectionDlg::~CameraSelectionDlg() { Dialogs::DeleteDialogRecord(m_pCamSelectionData); }

// A null flag or count throws before the dialog opens; null guids yields only the number. With
// *count 2 on entry and five cameras confirmed, two are copied and *count becomes 5. Without
// confirmation *count is untouched.
void CameraSelectionDlg::ShowModal(bool* confirmed, ZetGuid* guids, unsigned int* count) {
    m_pCamSelectionData->m_pBridge->ShowModal(confirmed, guids, count);
}

void CameraSelectionDlg::GetSelectedCameraGuids(ZetGuid* guids, unsigned int* count) {
    m_pCamSelectionData->m_pBridge->GetSelectedCameraGuids(guids, count);
}

void CameraSelectionDlg::SetTitle(const char* title) {
    const Dialogs::WideTitle wide(title);
    m_pCamSelectionData->m_pBridge->SetTitle(wide.View());
}

void CameraSelectionDlg::SetTitleUtf8(std::string_view title) {
    // The bridge takes a view, so this local must live until the call has copied the text.
    const std::u16string wide = Dialogs::Utf8Title(title);
    m_pCamSelectionData->m_pBridge->SetTitle(wide);
}

void CameraSelectionDlg::SetCameras(const std::vector<CameraInfo>& cameras) {
    // An empty list becomes an empty string and is still sent.
    const std::u16string wide = Dialogs::Utf8Title(Dialogs::Lines(cameras));
    m_pCamSelectionData->m_pBridge->SetCameras(wide);
}

}  // namespace Orvix
