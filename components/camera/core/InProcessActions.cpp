#include "core/InProcessActions.h"

#include <algorithm>
#include <mutex>

namespace Orvix::Detail {

namespace {

struct Receivers {
    // Held across each delivery, so that Unregister waits for one under way.
    std::mutex mutex;
    std::vector<ActionReceiver*> list;
};

// Never destroyed: a host's camera of static storage may go after the library's statics.
Receivers& All() {
    static auto* const receivers = new Receivers;
    return *receivers;
}

}  // namespace

void RegisterActionReceiver(ActionReceiver& receiver) {
    Receivers& all = All();
    const std::lock_guard lock(all.mutex);
    all.list.push_back(&receiver);
}

void UnregisterActionReceiver(ActionReceiver& receiver) {
    Receivers& all = All();
    const std::lock_guard lock(all.mutex);
    all.list.erase(std::remove(all.list.begin(), all.list.end(), &receiver), all.list.end());
}

std::vector<InProcessAck> DeliverInProcessAction(std::uint32_t deviceKey, std::uint32_t groupKey,
                                                 std::uint32_t groupMask,
                                                 std::optional<std::uint64_t> actionTime) {
    Receivers& all = All();
    const std::lock_guard lock(all.mutex);
    const auto arrived = std::chrono::steady_clock::now();
    std::vector<InProcessAck> acks;
    for (ActionReceiver* receiver : all.list) {
        if (const auto status =
                receiver->TakeAction(deviceKey, groupKey, groupMask, actionTime, arrived)) {
            acks.push_back({receiver->ActionName(), *status});
        }
    }
    return acks;
}

}  // namespace Orvix::Detail
