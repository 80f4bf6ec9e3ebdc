/*
 * Looks up whether a software id is installed and where its main file is, sets the row button's
 * text and enabled state to match, and later opens that main file through the shell.
 */
#include "windows/soft_install_button.h"

#include "kit/ui/button.h"
#include "platform/process/shell_execute.h"
#include "software/install_zedarov.h"

SoftInstallState ApplySoftInstallState(ui::Button* button, std::int32_t softId) {
  SoftInstallState state;
  state.installed = CInstallZedaRov::GetInstance().GetFilePathBySoftId(softId, state.mainFile);
  // Clearing it keeps mainFile empty for a program that is not installed, whatever the lookup left
  // there.
  if (!state.installed) state.mainFile.clear();
  if (!button) return state;
  button->SetEnabled(true);
  if (state.installed) {
    if (!state.mainFile.empty()) {
      button->SetText(L"打开");
    } else {
      button->SetText(L"已安装");
      button->SetEnabled(false);
    }
  }
  return state;
}

bool OpenInstalledMainFile(const SoftInstallState& state) {
  if (!state.installed || state.mainFile.empty()) return false;
  platform::ShellExecute(L"open", state.mainFile, L"", L"", platform::SW_SHOWNORMAL);
  return true;
}
