#pragma once
// The install button of a software row (hot-software tiles, search results), from the installed-software list:
// "安装" (the skin's text) for a program that is not installed, "打开" for one installed with a known main file,
// "已安装" and disabled for one installed without. The button is enabled first, so a reused row starts afresh.

#include <cstdint>
#include <string>

namespace ui {
class Button;
}

struct SoftInstallState {
  bool installed = false;
  std::wstring mainFile;  // empty when not installed or the main file is not known
};

SoftInstallState ApplySoftInstallState(ui::Button* button, std::int32_t softId);

// What a click on that button does for an installed program: its main file opened as the shell opens it. False
// (nothing started) without a known main file.
bool OpenInstalledMainFile(const SoftInstallState& state);
