// Where the camera tests may discover: only in a network namespace whose one interface is
// loopback, so that no broadcast leaves the machine.
#pragma once

#include <net/if.h>

#include <string>

namespace OrvixCameraTest {

// Empty when this process's network has only loopback; otherwise why discovery must not run.
inline std::string WhyNotPrivate() {
    // Asked of the kernel, not of /sys, which shows the namespace it was mounted in.
    std::string others;
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr) {
        return "cannot list the network interfaces";
    }
    for (const struct if_nameindex* n = names; n->if_index != 0; ++n) {
        if (std::string(n->if_name) != "lo") {
            others += (others.empty() ? "" : ", ") + std::string(n->if_name);
        }
    }
    if_freenameindex(names);
    if (others.empty()) {
        return "";
    }
    return "not in a private network namespace (interfaces " + others +
           "); discovery would broadcast on them";
}

}  // namespace OrvixCameraTest

// Skips the calling test unless discovery stays on loopback.
#define ORVIX_REQUIRE_PRIVATE_NETWORK()                           \
    do {                                                          \
        const std::string why = OrvixCameraTest::WhyNotPrivate(); \
        if (!why.empty()) {                                       \
            GTEST_SKIP() << why;                                  \
        }                                                         \
    } while (false)
