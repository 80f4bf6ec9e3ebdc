/*
 * Asks the shell to run explorer.exe with the file selected and reports whether the shell accepted
 * the request.
 */
#include "foundation/helpers/shell_helpers.h"

#include <algorithm>

#include "platform/process/shell_execute.h"

bool ShowFileInExplorer(const std::wstring& path) {
  if (path.empty()) return false;
  std::wstring windowsPath = path;
  std::replace(windowsPath.begin(), windowsPath.end(), L'/', L'\\');
  std::intptr_t result = platform::ShellExecute(L"open", L"explorer.exe", L"/select, \"" + windowsPath + L"\"", L"",
                                                platform::SW_SHOWNORMAL);
  // As with ShellExecute, a result of 32 or less is an error code.
  return result > 32;
}
