#include "ControlNotifications.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Orvix::Dialogs {
namespace {

struct Callbacks {
    std::int64_t key = 0;
    ClosedCallback closed;
    SettingChangedCallback settingChanged;
};

class Table {
  public:
    template <typename Set>
    std::int64_t Update(const CameraControlDlg* dialog, Set set) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<Callbacks>& entry = m_byDialog[dialog];
        std::int64_t made = 0;
        if (entry == nullptr) {
            entry = std::make_shared<Callbacks>();
            // Keys start at 1 because 0 means both "no new key" and "nothing running". The first
            // SetClosed for a dialog returns 1, a later SetSettingChanged for it returns 0, and a
            // second dialog gets 2.
            entry->key = made = m_nextKey++;
            m_byKey[made] = entry;
        } else {
            // A copy: a call under way keeps the callbacks it started with.
            entry = std::make_shared<Callbacks>(*entry);
            // Both maps must hold the new copy, or Notify would go on finding the old callbacks by
            // key.
            m_byKey[entry->key] = entry;
        }
        set(*entry);
        return made;
    }

    void Drop(const CameraControlDlg* dialog) noexcept {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto found = m_byDialog.find(dialog);
        if (found == m_byDialog.end()) {
            return;
        }
        // Read before the erasures, which may free the entry.
        const std::int64_t key = found->second->key;
        m_byKey.erase(key);
        m_byDialog.erase(found);
        // The host may free what its callbacks use once the destructor returns.
        if (std::this_thread::get_id() != m_dispatcher) {
            // Waiting releases the mutex, which Notify needs to reset m_running. With the key
            // already out of m_byKey, no later Notify can start these callbacks.
            m_idle.wait(lock, [&] { return m_running != key; });
        }
    }

    void Notify(std::int64_t key, std::int32_t kind, std::string_view feature,
                std::string_view value) {
        std::shared_ptr<Callbacks> entry;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_byKey.find(key);
            if (found == m_byKey.end()) {
                return;
            }
            // This reference keeps the callbacks alive when one of them drops its own dialog.
            entry = found->second;
            m_running = key;
            m_dispatcher = std::this_thread::get_id();
        }
        try {
            if (kind == 1 && entry->closed) {
                entry->closed();
            } else if (kind == 2 && entry->settingChanged) {
                entry->settingChanged(feature, value);
            }
        } catch (...) {
            // Nothing of the host's may cross into the component: the failure stays here.
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_running = 0;
            m_dispatcher = std::thread::id();
        }
        m_idle.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::unordered_map<const CameraControlDlg*, std::shared_ptr<Callbacks>> m_byDialog;
    std::unordered_map<std::int64_t, std::shared_ptr<Callbacks>> m_byKey;
    std::int64_t m_nextKey = 1;
    std::int64_t m_running = 0;
    std::thread::id m_dispatcher;
};

// Never destroyed: the component's thread may notify while the process exits.
Table& Registered() {
    static auto* const table = new Table();
    return *table;
}

}  // namespace

std::int64_t SetClosedCallback(const CameraControlDlg* dialog, ClosedCallback callback) {
    return Registered().Update(dialog, [&](auto& entry) { entry.closed = std::move(callback); });
}

std::int64_t SetSettingChangedCallback(const CameraControlDlg* dialog,
                                       SettingChangedCallback callback) {
    return Registered().Update(dialog,
                               [&](auto& entry) { entry.settingChanged = std::move(callback); });
}

void DropCallbacks(const CameraControlDlg* dialog) noexcept { Registered().Drop(dialog); }

void DeliverNotification(std::int64_t key, std::int32_t kind, const char* feature,
                         const char* value) {
    Registered().Notify(key, kind, feature == nullptr ? "" : feature,
                        value == nullptr ? "" : value);
}

}  // namespace Orvix::Dialogs
