// The host's callbacks of the control dialogs, beside the dialogs rather than in their records:
// the component calls one function of the library, with the key of the dialog it notifies for.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace Orvix {
class CameraControlDlg;
}

namespace Orvix::Dialogs {

using ClosedCallback = std::function<void()>;
using SettingChangedCallback = std::function<void(std::string_view, std::string_view)>;

// Sets one of the dialog's callbacks (an empty one clears it). Returns the dialog's key when
// this is its first callback, for the component's notifier; 0 otherwise.
std::int64_t SetClosedCallback(const CameraControlDlg* dialog, ClosedCallback callback);
std::int64_t SetSettingChangedCallback(const CameraControlDlg* dialog,
                                       SettingChangedCallback callback);

// Drops the dialog's callbacks. Waits for one of them under way on another thread to return;
// on the notification thread itself (a callback destroying its dialog) it does not wait.
void DropCallbacks(const CameraControlDlg* dialog) noexcept;

// What the component calls (kind 1: closed; kind 2: a setting changed).
void DeliverNotification(std::int64_t key, std::int32_t kind, const char* feature,
                         const char* value);

}  // namespace Orvix::Dialogs
