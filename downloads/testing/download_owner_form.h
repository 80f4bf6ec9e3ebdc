#pragma once
// A stand-in for the main window in the download windows' tests: a small kit window that owns the download panel
// and the download dialog and does with the download messages what the main window does. Progress goes to the
// manager and then, while the panel is open and shown, to the panel; a cancel removes the task and its record on
// the panel; a retry queues the task again and rebuilds the panel's downloading tab. What the panel asks of the
// main window alone (the folder, the settings) and the counts are only written down.

#include <cstdint>
#include <string>
#include <vector>

#include "kit/windows/window_impl_base.h"

class CDownloadTaskMgr;

namespace downloads_test {

class DownloadOwnerForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"DovuVoziduz";

  explicit DownloadOwnerForm(CDownloadTaskMgr& manager) : manager_(manager) {}

  // Messages heard, in order: (message, wParam); a progress text's message is listed with its text in progress_.
  std::vector<std::pair<UINT, WPARAM>> Heard() const { return heard_; }
  std::vector<std::wstring> ProgressTexts() const { return progress_; }
  int CountOf(UINT message) const;
  // What the panel's UpdateProgress answered for each progress text it was given.
  std::vector<bool> PanelAnswers() const { return panelAnswers_; }

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"download_owner.xml"; }
  std::optional<std::string> GetSkinXml() override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnDownloadProgress(const std::wstring& text);
  void OnCancelDownload(std::int32_t softId);
  void OnRetryDownload(std::int32_t softId);

  CDownloadTaskMgr& manager_;
  std::vector<std::pair<UINT, WPARAM>> heard_;
  std::vector<std::wstring> progress_;
  std::vector<bool> panelAnswers_;
};

}  // namespace downloads_test
