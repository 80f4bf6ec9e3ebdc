#pragma once
// The folder the hardware readers take as /sys. Tests point it at a fake tree in a temporary folder.

#include <string>

namespace platform::sysinfo {

void SetSysfsRoot(std::string root);
void ResetSysfsRoot();
std::string GetSysfsRoot();
// Whether the readers look at the machine's own /sys (kernel calls such as ethtool only make sense then).
bool IsRealSysfsRoot();

}  // namespace platform::sysinfo
