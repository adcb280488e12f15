// The writable features of a camera as they were last known, by the device's names, kept so that
// a device that comes back after a loss can be given them again without asking the lost one; and
// the state of that replay. Each write through the camera core updates its own line and the lines
// of what it invalidates; a settings load updates them once, at its end.
//
// Thread-safety: every member may be called from any thread; the class's lock is its own and is
// never held while the device is read (what must be read again comes through the caller's
// `Read`, called without it).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvixCamera.h"

namespace Orvix::Detail {

class Snapshot {
  public:
    struct Setting {
        std::string name;
        std::string value;
        // A string feature's, quoted in a file.
        bool quoted = false;
    };
    // A feature's value read from the device now; none when it cannot be read (its line then
    // keeps what it had).
    using Read = std::function<std::optional<std::string>(const std::string& feature)>;

    void SetReplay(bool replay);
    bool Replay() const;
    void Keep(std::vector<Setting> snapshot);
    // The device was lost: the snapshot is what a returning device gets, once.
    void DeviceLost();
    // The snapshot to write back now: only once after a loss, while replay is on; empty
    // otherwise.
    std::vector<Setting> TakeReplay();
    void KeepReplayReport(SettingsReport report);
    SettingsReport ReplayReport() const;

    // While a settings load runs on a thread, that thread's writes leave the lines alone.
    void BeginLoad();
    void EndLoad();
    bool LoadingHere() const;
    // Whether the lines follow the device's writes now: there is a snapshot, no replay waits,
    // and no load runs on this thread.
    bool Following() const;

    // The line of `name` takes what was written.
    void Remember(const std::string& name, const std::string& written);
    // Each line of `features` that the snapshot keeps, read again.
    void Refresh(const std::vector<std::string>& features, const Read& read);
    // The end of a load: the values read back, and one read of each other kept line of
    // `touched` (what the load wrote and what that invalidates).
    void Loaded(const std::vector<Setting>& readBack, const std::vector<std::string>& touched,
                const Read& read);

  private:
    bool KeptLocked(const std::string& feature) const;
    void SetLocked(const std::string& feature, const std::string& value);

    mutable std::mutex m_mutex;
    std::vector<Setting> m_snapshot;
    bool m_replay = true;
    bool m_replayPending = false;
    // The thread of the settings load under way; none when there is none.
    std::thread::id m_loader;
    SettingsReport m_replayReport;
};

}  // namespace Orvix::Detail
