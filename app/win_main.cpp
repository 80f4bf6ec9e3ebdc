#include "app/win_main.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "foundation/helpers/path_helpers.h"
#include "foundation/net/curl_global.h"
#include "kit/comp/message_box.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/window_host.h"
#include "platform/crash/crash_filter.h"
#include "platform/fs/fs.h"
#include "platform/fs/path_map.h"
#include "platform/ipc/remote_window.h"
#include "platform/process/wine_hive_sync.h"
#include "platform/text/text.h"
#include "platform/trace/trace.h"
#include "service/client_service.h"
#include "service/startup_calls.h"
#include "service/usage_events.h"
#include "shell/cef_manager.h"
#include "shell/elevation_restart.h"
#include "shell/instance_hand_off.h"
#include "shell/link_kinds.h"
#include "shell/main_thread.h"
#include "shell/native_message.h"
#include "shell/sibling_pipe_offer.h"
#include "shell/start_role.h"

namespace {

constexpr wchar_t kProductName[] = L"澄川软件管家";

std::string HostPath(const std::wstring& windowsPath) {
  return platform::fs::ToHostPath(windowsPath).value_or(std::string());
}

bool ToolkitStarted() {
  static const bool started = gtk_init_check(nullptr, nullptr);
  return started;
}

// Start-up messages have no owner window. Without a display they can only be traced.
void StartUpMessage(const std::wstring& text, const std::wstring& caption, UINT flags) {
  platform::OutputDebugString("start-up: " + platform::text::WideToUtf8(text));
  ToolkitStarted();
  kit::MessageBox(nullptr, text, caption, flags);
}

// The browser runtime's own files lie in "cef" beside the executable.
bool HasBrowserRuntimeFolder() { return platform::fs::IsDirectory(GetExeFolder() + L"cef"); }

bool StartBrowserRuntime() {
  if (!ToolkitStarted()) {
    platform::OutputDebugString("start-up: no display; the browser runtime cannot start");
    return false;
  }
  const std::wstring application_folder = GetExeFolder() + L"cef_temp\\";
  CreateDirectoryRecursive(application_folder);
  return nim_comp::CefManager::GetInstance()->Initialize(HostPath(GetExeFolder() + L"cef"),
                                                         HostPath(application_folder + L"CefLocalStorage"));
}

std::wstring MainWindowCommandLine(const std::wstring& text) {
  if (IsEngineCompletionText(text)) return text;
  return IsDownloadLink(text) || IsTorrentFile(text) ? NormalizeDownloadLink(text) : text;
}

int RunUserInterface(const std::wstring& text) {
  ClearStaleHandOffTexts();
  platform::InstallWineHiveSync();
  kit::ConfigureScreenFromDisplay();
  kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
  {
    MainThread main_thread;
    main_thread.SetCommandLine(MainWindowCommandLine(text));
    main_thread.RunOnCurrentThreadWithLoop();
  }
  nim_comp::CefManager::GetInstance()->UnInitialize();
  return 0;
}

}  // namespace

int wWinMain(std::wstring commandLine) {
  platform::crash::InstallCrashFilter(HostPath(GetExeFolder()));

  if (!SkipsSiblingAndElevation(commandLine)) {
    if (OfferToResidentSibling(commandLine)) return 0;
    switch (RunElevatedIfNeeded(commandLine)) {
      case ElevationOutcome::kMayGoOn: break;
      case ElevationOutcome::kRestartedElevated: std::exit(0);
      case ElevationOutcome::kRefused: return 0;
    }
  }
  if (!HasBrowserRuntimeFolder()) {
    StartUpMessage(L"请解压Cef.rar压缩包", L"提示", MB_OK);
    std::exit(0);
  }

  service::CClientService& client = service::CClientService::Instance();
  if (!client.LoadIniSettings()) return 0;
  client.Request().SetBaseAddress(service::CClientService::ClientServiceBaseAddress());
  if (!CurlGlobalInit()) {
    StartUpMessage(L"初始化网络失败", kProductName, MB_ICONERROR);
    return 0;
  }
  // Only the user-interface instance asks the client service at start-up (it may replace the updater); a second
  // instance ends as soon as it has handed its text over.
  const bool another_runs = !platform::ipc::FindRemoteWindow(kMainWindowClass, kMainWindowCaption).IsNull();
  service::StartStartupServiceCalls(client, another_runs ? service::ServiceCallerRole::kBrowserSubProcess
                                                         : service::ServiceCallerRole::kUserInterface);

  if (std::wstring message = ReadNativeMessage(); !message.empty()) {
    WriteNativeMessageReply("OK");
    commandLine = std::move(message);
  }
  if (!StartBrowserRuntime()) {
    // The client service hears of it, and the start goes on: a running window still gets the text. The report is
    // waited for (briefly, as the close event is): what follows usually ends the process.
    const service::UsageEvent failed = service::BrowserStartFailedEvent();
    client.ReportLog(failed.etid, failed.eid, failed.detail, true);
  }

  if (platform::ipc::RemoteWindow running = FindRunningMainWindow(); !running.IsNull()) {
    HandOffStartText(running, commandLine);
    nim_comp::CefManager::GetInstance()->UnInitialize();
    return 0;
  }
  // Without a display no window of our own can open.
  if (!ToolkitStarted()) return 0;
  return RunUserInterface(commandLine);
}
