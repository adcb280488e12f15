// The camera library's use of Aravis as a whole: one caller at a time for its process-wide
// device list, and its messages kept off the host's terminal.
#pragma once

#include <mutex>

namespace Orvix::Detail {

// Held around every call into Aravis's process-wide state (its interfaces and device list).
std::mutex& SystemMutex();

// Sets up the quiet message handling once; called before the first use of Aravis.
void PrepareTransport();

// Marks the calling thread as inside an Aravis call, so that the messages it logs meanwhile are
// the library's to keep quiet.
class TransportCall {
  public:
    TransportCall();
    ~TransportCall();
    TransportCall(const TransportCall&) = delete;
    TransportCall& operator=(const TransportCall&) = delete;
};

}  // namespace Orvix::Detail
