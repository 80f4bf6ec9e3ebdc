/*
 * Records every download message the download windows post to this window, and acts on progress,
 * cancel and retry. Each of these is passed on to the download panel only while DownloadForm::Find
 * returns a panel that is visible. Heard, ProgressTexts and PanelAnswers let a test read back, in
 * arrival order, what came in and how the panel answered.
 */
#include "downloads/testing/download_owner_form.h"

#include <algorithm>

#include "downloads/download_form.h"
#include "downloads/download_task_mgr.h"
#include "foundation/messages/window_messages.h"

namespace downloads_test {

namespace {

// The panel when it is open and shown: the main window hands it nothing otherwise.
DownloadForm* VisiblePanel() {
  DownloadForm* panel = DownloadForm::Find();
  return panel && panel->IsWindowVisible() ? panel : nullptr;
}

}  // namespace

std::optional<std::string> DownloadOwnerForm::GetSkinXml() {
  return R"(<Window size="640,420" shadowattached="false"><VBox bkcolor="#fff4f8fc">
      <HBox height="40" bkcolor="#ff3d86f8"><Control/>
        <Button name="btn_down" width="30" height="30" valign="center" margin="0,0,200,0" bkcolor="#ffffffff"/>
      </HBox><Control/></VBox></Window>)";
}

// Counts the recorded pairs whose message matches, whatever their wParam; two cancels for
// different soft ids count as 2.
int DownloadOwnerForm::CountOf(UINT message) const {
  return static_cast<int>(std::count_if(heard_.begin(), heard_.end(),
                                        [message](const auto& heard) { return heard.first == message; }));
}

LRESULT DownloadOwnerForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ZEDAROV_DOWNLOAD_PROGRESS:
      // A progress message's wParam carries the address of its text, not a value worth comparing,
      // so 0 is recorded and the text goes to progress_ instead; a null wParam is still recorded
      // but never dereferenced.
      heard_.emplace_back(message, 0);
      if (wParam) OnDownloadProgress(*reinterpret_cast<const std::wstring*>(wParam));
      return 0;
    case WM_ZEDAROV_CANCEL_DOWNLOAD:
      heard_.emplace_back(message, wParam);
      OnCancelDownload(static_cast<std::int32_t>(wParam));
      return 0;
    case WM_ZEDAROV_RETRY_DOWNLOAD:
      heard_.emplace_back(message, wParam);
      OnRetryDownload(static_cast<std::int32_t>(wParam));
      return 0;
    case WM_ZEDAROV_DOWNLOAD_FAILED:
    case WM_ZEDAROV_DOWNLOAD_COUNT:
    case WM_ZEDAROV_OPEN_DOWNLOAD_FOLDER:
    case WM_ZEDAROV_SHOW_SETTINGS:
      heard_.emplace_back(message, wParam);
      return 0;
    default:
      return WindowImplBase::HandleMessage(message, wParam, lParam);
  }
}

void DownloadOwnerForm::OnDownloadProgress(const std::wstring& text) {
  progress_.push_back(text);
  manager_.UpdateState(text);
  if (DownloadForm* panel = VisiblePanel()) panelAnswers_.push_back(panel->UpdateProgress(text));
}

void DownloadOwnerForm::OnCancelDownload(std::int32_t softId) {
  manager_.RemoveTask(softId);
  if (DownloadForm* panel = VisiblePanel()) panel->RemoveTaskInfo(softId);
}

void DownloadOwnerForm::OnRetryDownload(std::int32_t softId) {
  std::wstring taskJson;
  // The task's request text is copied out first because the cancel below removes the task from the
  // manager's lists; adding that text again then queues the same request anew.
  for (const SoftTaskInfo& task : manager_.CopyDownloadingList()) {
    if (task.softId == softId) {
      taskJson = task.taskJson;
      break;
    }
  }
  OnCancelDownload(softId);
  manager_.AddTask(taskJson);
  if (DownloadForm* panel = VisiblePanel()) panel->RefreshList(false);
}

}  // namespace downloads_test
