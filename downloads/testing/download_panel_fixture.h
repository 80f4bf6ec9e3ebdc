#pragma once
// The download panel's tests: a real direct download manager fetching from the devportal over TLS, whose owner
// window is a stand-in main window (download_owner_form.h), and the icon cache of the test's program folder.
// Each test has a portal of its own: a transfer that never ends holds one of its workers until it stops.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "downloads/download_form.h"
#include "downloads/download_task_mgr.h"
#include "downloads/q_download_icon_mgr.h"
#include "downloads/testing/download_forms_fixture.h"
#include "downloads/testing/download_owner_form.h"
#include "service/testing/client_service_portal.h"

class DownloadItem;

namespace downloads_test {

class DownloadPanelFixture : public DownloadFormsFixture {
 protected:
  explicit DownloadPanelFixture(int dpiPercent = 100) : DownloadFormsFixture(dpiPercent) {}

  void SetUp() override;
  void TearDown() override;

  // A file the devportal serves at "/packages/<name>", and its URL.
  void ServePackage(const std::string& name, const std::string& bytes);
  std::string PackageUrl(const std::string& name) const;
  // A URL whose transfer never ends (its size query is never answered).
  std::string StalledUrl(int softId) const;
  // A request as the page sends it.
  static std::wstring TaskJson(int softId, const std::string& fileName, const std::string& url);
  // Accepts a request whose transfer never ends; with `waitForStart`, runs until its task reported the start.
  void AddStalledTask(int softId, const std::string& fileName, bool waitForStart = true);
  // Posts a progress text to the owner as a download task does.
  void PostProgress(int softId, int state, int progress, const std::wstring& speed = L"");

  // A new panel opened the way the main window opens it, placed and settled.
  DownloadForm* OpenPanel(int anchorX = 600, int anchorY = 100);

  // The panel's rows in order, and one by soft id.
  static std::vector<DownloadItem*> Rows(DownloadForm* panel);
  static DownloadItem* Row(DownloadForm* panel, int softId);
  static std::vector<int> RowIds(DownloadForm* panel);
  // Clicks and double-clicks at a control's centre through the window's input entries (rows repeat their
  // controls' names, so the driver's name lookup cannot aim at one).
  static void ClickAt(ui::WindowImplBase* window, ui::Control* control);
  static void DoubleClickAt(ui::WindowImplBase* window, ui::Control* control);

  // Every soft id the manager lists, downloading and completed.
  std::vector<int> ListedIds() const;

  std::unique_ptr<service::testing::ClientServicePortal> portal_;
  std::shared_ptr<CDownloadTaskMgr> manager_;
  std::shared_ptr<QDownloadIconMgr> icons_;
  DownloadOwnerForm* owner_ = nullptr;
  HWND ownerHwnd_ = nullptr;
  HWND panelHwnd_ = nullptr;
  std::wstring folder_;  // the download folder
};

}  // namespace downloads_test
