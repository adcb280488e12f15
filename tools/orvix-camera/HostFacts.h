// What the doctor reads of this host: an interface's flags, MTU and link speed through the
// kernel's socket calls (which answer for the process's own network namespace, where /sys may
// show another's), and the network settings under /proc/sys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DoctorChecks.h"

namespace OrvixTool {

Doctor::Fact<unsigned int> InterfaceFlags(const std::string& interface);
Doctor::Fact<int> InterfaceMtu(const std::string& interface);
// In Mbit/s: what /sys/class/net/<interface>/speed shows, asked of the driver.
Doctor::Fact<long> InterfaceSpeed(const std::string& interface);
// A whole number from a file such as /proc/sys/net/core/rmem_max.
Doctor::Fact<std::int64_t> NumberIn(const std::string& path);
// Every IPv4 address of this host's interfaces.
std::vector<std::uint32_t> LocalAddresses();

}  // namespace OrvixTool
