// How both dialogs build and tear down their private record and its bridge. The record holds the
// bridge by pointer, so the order is spelled out here: record (and with it the resolver's
// subscription) first, bridge second; bridge released first, record second.
#pragma once

#include <memory>

namespace Orvix::Dialogs {

// Allocates the record, whose resolver subscribes first, then the bridge, which creates the
// component object. If the bridge fails, the record is freed again (its subscription stays) and
// the failure goes on to the caller.
template <class Record, class Bridge>
Record* NewDialogRecord() {
    auto record = std::make_unique<Record>();
    record->m_pBridge = new Bridge();
    return record.release();
}

// The bridge first (it releases the component object), then the record.
template <class Record>
void DeleteDialogRecord(Record* record) noexcept {
    if (record != nullptr) {
        delete record->m_pBridge;
        delete record;
    }
}

}  // namespace Orvix::Dialogs
