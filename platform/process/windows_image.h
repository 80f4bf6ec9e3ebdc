#pragma once
// Tells a Windows program file (a PE image: the "MZ" header whose e_lfanew points at "PE\0\0") from everything
// else, by its first bytes and never by its name: downloaded installers keep whatever name the page gave them.

#include <string>

namespace platform {

enum class ImageKind {
  kOther,     // not a Windows program (a script, a host program, text, unreadable): the host decides
  kWindows,   // a PE image: it runs under Wine
  kDamaged,   // starts like a Windows program but its PE header is missing or cut off: never runnable
};

ImageKind ClassifyImage(const std::string& hostPath);

}  // namespace platform
