#include "core/Snapshot.h"

#include <algorithm>
#include <utility>

namespace Orvix::Detail {

void Snapshot::SetReplay(bool replay) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_replay = replay;
}

bool Snapshot::Replay() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_replay;
}

void Snapshot::Keep(std::vector<Setting> snapshot) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_snapshot = std::move(snapshot);
}

void Snapshot::DeviceLost() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_replayPending = !m_snapshot.empty();
}

std::vector<Snapshot::Setting> Snapshot::TakeReplay() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const bool pending = std::exchange(m_replayPending, false);
    if (!m_replay || !pending) {
        return {};
    }
    return m_snapshot;
}

void Snapshot::KeepReplayReport(SettingsReport report) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_replayReport = std::move(report);
}

SettingsReport Snapshot::ReplayReport() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_replayReport;
}

void Snapshot::BeginLoad() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_loader = std::this_thread::get_id();
}

void Snapshot::EndLoad() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_loader = {};
}

bool Snapshot::LoadingHere() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_loader == std::this_thread::get_id();
}

bool Snapshot::Following() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return !m_snapshot.empty() && !m_replayPending && m_loader != std::this_thread::get_id();
}

bool Snapshot::KeptLocked(const std::string& feature) const {
    return std::any_of(m_snapshot.begin(), m_snapshot.end(),
                       [&](const Setting& line) { return line.name == feature; });
}

void Snapshot::SetLocked(const std::string& feature, const std::string& value) {
    for (Setting& line : m_snapshot) {
        if (line.name == feature) {
            line.value = value;
        }
    }
}

// The written feature's line takes what was written, without reading the device back, so that a
// write costs no more than the write.
void Snapshot::Remember(const std::string& name, const std::string& written) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_snapshot.empty() || m_replayPending || m_loader == std::this_thread::get_id()) {
        return;
    }
    SetLocked(name, written);
}

// One read of each line the write may have moved: the snapshot stays current without reading the
// whole tree again.
void Snapshot::Refresh(const std::vector<std::string>& features, const Read& read) {
    for (const std::string& feature : features) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_replayPending || !KeptLocked(feature)) {
                continue;
            }
        }
        const std::optional<std::string> value = read(feature);
        if (!value) {
            continue;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_replayPending) {
            SetLocked(feature, *value);
        }
    }
}

void Snapshot::Loaded(const std::vector<Setting>& readBack, const std::vector<std::string>& touched,
                      const Read& read) {
    const auto wasRead = [&](const std::string& feature) {
        return std::any_of(readBack.begin(), readBack.end(),
                           [&](const Setting& line) { return line.name == feature; });
    };
    std::vector<std::string> stale;
    {
        // The values read back and the lines left stale, under one hold of the snapshot.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_replayPending) {
            return;
        }
        for (const Setting& line : readBack) {
            SetLocked(line.name, line.value);
        }
        for (const std::string& feature : touched) {
            if (!wasRead(feature) &&
                std::find(stale.begin(), stale.end(), feature) == stale.end() &&
                KeptLocked(feature)) {
                stale.push_back(feature);
            }
        }
    }
    for (const std::string& feature : stale) {
        // A line that cannot be read keeps what it had; a loss is the host's next call's to tell,
        // the load's report is whole.
        if (const std::optional<std::string> value = read(feature)) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_replayPending) {
                SetLocked(feature, *value);
            }
        }
    }
}

}  // namespace Orvix::Detail
