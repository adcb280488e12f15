// Public interface of the OrvixGUI dialogs. Hosts include this header only; nothing of the
// component runtime appears here.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "OrvixExport.h"

namespace Orvix {

class CameraBase;
struct ZetGuid;

// A failure raised by the dialog component, the component runtime or its loader, carried to the
// host's call with the managed exception's full type name and message.
class ORVIX_API ManagedException : public std::exception {
  public:
    ManagedException(std::string typeName, std::string message);

    // Full type name of the managed exception, e.g. "System.IO.FileNotFoundException".
    const std::string& TypeName() const noexcept;
    const std::string& Message() const noexcept;
    // "<type name>: <message>", built on first use.
    const char* what() const noexcept override;

  private:
    struct Detail;
    std::shared_ptr<const Detail> m_detail;  // shared so that copying never throws
};

// Control dialog bound to one of the host's camera objects.
class ORVIX_API CameraControlDlg {
  public:
    CameraControlDlg();
    ~CameraControlDlg();

    CameraControlDlg(const CameraControlDlg&) = delete;
    CameraControlDlg& operator=(const CameraControlDlg&) = delete;

    // The camera stays the host's; it must outlive its use by the dialog. May be null.
    void Connect(CameraBase* camera);
    void Disconnect();
    void Show();
    void Show(void* parentWindow);
    void ShowModal();
    void ShowModal(void* parentWindow);
    void Hide();
    bool IsVisible();
    // Each byte of the NUL-terminated title becomes one UTF-16 code unit of the same value.
    // Throws std::invalid_argument for a null title.
    void SetTitle(const char* title);

  private:
    struct CamCtlData;
    CamCtlData* m_pCamCtlData;
};

// Modal picker that hands back the selected cameras' identifiers.
class ORVIX_API CameraSelectionDlg {
  public:
    CameraSelectionDlg();
    ~CameraSelectionDlg();

    CameraSelectionDlg(const CameraSelectionDlg&) = delete;
    CameraSelectionDlg& operator=(const CameraSelectionDlg&) = delete;

    // Shows the dialog modally. `confirmed` receives whether the user confirmed. Only then is
    // `count` read as the capacity of `guids` (in identifiers) and overwritten with the number of
    // cameras selected, which may exceed the capacity; at most the capacity's worth of
    // identifiers is copied. On cancel neither `guids` nor `count` is touched.
    // Throws std::invalid_argument for a null `confirmed` or `count`. A null `guids` receives
    // nothing, whatever the capacity, so a host can ask for the count first.
    void ShowModal(bool* confirmed, ZetGuid* guids, unsigned int* count);
    void SetTitle(const char* title);

  private:
    struct CamSelectionData;
    CamSelectionData* m_pCamSelectionData;
};

}  // namespace Orvix
