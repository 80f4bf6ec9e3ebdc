// The process-wide engine manager, joined to the rest of the program: the direct manager's download folder, the
// install step's registry check, the icon cache and the usage events.
#include "downloads/aria2_task_mgr.h"

#include "downloads/down_load_task.h"
#include "downloads/download_task_mgr.h"
#include "downloads/q_download_icon_mgr.h"
#include "foundation/helpers/no_destructor.h"
#include "platform/fs/fs.h"
#include "service/client_service.h"

namespace {

constexpr std::int32_t kIconNotifyValue = 3;

Aria2TaskHooks ProgramHooks() {
  Aria2TaskHooks hooks;
  hooks.defaultDownloadDir = [] {
    std::wstring folder;
    CDownloadTaskMgr::GetDefaultDownloadDir(folder);
    return folder;
  };
  hooks.isRegKeyPresent = [](const std::wstring& path) { return CDownLoadTask::IsRegKeyPresent(path); };
  hooks.requestIcon = [](std::int32_t softId, const std::wstring& logo) {
    QDownloadIconMgr& icons = QDownloadIconMgr::GetInstance();
    if (platform::fs::PathFileExists(icons.IconCacheFolder() + std::to_wstring(softId) + L".png")) return;
    icons.DownloadSoftIcon(logo, softId, kIconNotifyValue, nullptr);
  };
  hooks.report = [](const std::string& detail) {
    service::CClientService::Instance().ReportLog(service::ReportEventType::kSoftOutcome,
                                                  service::ReportEventId::kNone, detail, false);
  };
  return hooks;
}

}  // namespace

CAria2TaskMgr& CAria2TaskMgr::GetInstance() {
  // Never destroyed: the download dialog's hand-over thread may still be finishing a call while the process exits.
  static NoDestructor<CAria2TaskMgr> manager(Aria2EngineConfig::FromSettings(), ProgramHooks());
  return manager.get();
}
