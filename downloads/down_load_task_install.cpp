// The install step of CDownLoadTask: start or open the package, wait for the installer, check the registry.
#include <algorithm>
#include <chrono>

#include "downloads/down_load_task.h"
#include "downloads/download_task_mgr.h"
#include "downloads/soft_task_state.h"
#include "foundation/helpers/path_helpers.h"
#include "foundation/helpers/shell_helpers.h"
#include "platform/fs/fs.h"
#include "platform/fs/last_error.h"
#include "platform/process/process.h"
#include "platform/process/shell_execute.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace {

// How often a waiting install step looks whether its task was cancelled.
constexpr std::uint32_t kInstallPollMs = 200;

}  // namespace

void CDownLoadTask::InstallAfterDownload(const Request& request) {
  const std::wstring extension = GetFileExtension(request.fileName);
  if (platform::text::EqualsNoCase(extension, L"exe")) {
    if (!RunInstaller(request)) {
      // An installer that never ran installed nothing, whatever the registry holds from before. The download itself
      // is complete: the task ends as not installed, as a failed registry check does.
      PostProgress(static_cast<std::int32_t>(SoftTaskState::None), 0);
      return;
    }
  } else if (platform::text::EqualsNoCase(extension, L"msi")) {
    OpenInstallerPackage();
  } else {
    if (IsCurrent() && platform::fs::PathFileExists(packagePath_)) ShowFileInExplorer(packagePath_);
    PostProgress(static_cast<std::int32_t>(SoftTaskState::None), 0);
    return;
  }
  CheckRegistry(request);
}

bool CDownLoadTask::RunInstaller(const Request& request) {
  if (!IsCurrent()) return true;
  if (!platform::fs::PathFileExists(packagePath_)) {
    Report(0, 2, L"task_pack_file_not_exists");
    return false;
  }
  // Whatever the page calls it, a download runs only as a Windows program, under Wine: anything else fails with
  // ERROR_BAD_EXE_FORMAT (193) and never runs on the host.
  platform::ProcessOptions options;
  options.windowsProgramOnly = true;
  platform::Process installer = platform::Process::Start(L"\"" + packagePath_ + L"\" " + request.param, options);
  if (!installer) {
    Report(0, 2, std::to_wstring(platform::GetLastError()));
    return false;
  }
  WaitForInstaller(installer);
  return true;
}

// The shell starts Windows Installer packages with the system's msiexec; its end is awaited like a program's, so
// the registry check sees what it wrote.
void CDownLoadTask::OpenInstallerPackage() {
  if (!IsCurrent()) return;
  platform::Process installer;
  platform::ShellExecuteEx(L"open", packagePath_, L"", L"", platform::SW_SHOWNORMAL, installer);
  if (installer) WaitForInstaller(installer);
}

void CDownLoadTask::WaitForInstaller(platform::Process& installer) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(manager_->InstallWaitMs());
  while (IsCurrent()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const auto slice = static_cast<std::uint32_t>(std::min<std::int64_t>(left.count(), kInstallPollMs));
    if (installer.Wait(slice) != platform::WaitResult::kTimeout) return;
  }
}

void CDownLoadTask::CheckRegistry(const Request& request) {
  if (!IsCurrent()) return;
  const bool installed = std::any_of(request.regPaths.begin(), request.regPaths.end(), &CDownLoadTask::IsRegKeyPresent);
  if (installed) {
    Report(0, 1, L"install_success");
    PostProgress(static_cast<std::int32_t>(SoftTaskState::Installed), 0);
  } else {
    Report(0, 2, L"install_fail");
    PostProgress(static_cast<std::int32_t>(SoftTaskState::None), 0);
  }
}

bool CDownLoadTask::IsRegKeyPresent(const std::wstring& path) {
  namespace reg = platform::registry;
  const size_t separator = path.find(L'\\');
  if (separator == std::wstring::npos) return false;
  const std::wstring_view rootName = std::wstring_view(path).substr(0, separator);
  reg::HKEY root{};
  if (platform::text::EqualsNoCase(rootName, L"HKEY_LOCAL_MACHINE")) {
    root = reg::HKEY_LOCAL_MACHINE;
  } else if (platform::text::EqualsNoCase(rootName, L"HKEY_CURRENT_USER")) {
    root = reg::HKEY_CURRENT_USER;
  } else {
    return false;
  }
  const std::wstring_view subKey = std::wstring_view(path).substr(separator + 1);
  bool present = false;
  for (const reg::REGSAM view : {reg::KEY_WOW64_32KEY, reg::KEY_WOW64_64KEY}) {
    reg::HKEY key{};
    if (reg::RegOpenKeyExW(root, subKey, 0, reg::KEY_READ | view, &key) == reg::ERROR_SUCCESS) {
      reg::RegCloseKey(key);
      present = true;
    }
  }
  return present;
}
