/*
 * Builds, for each panel test, a real download manager whose owner is a DownloadOwnerForm, plus a
 * portal of the test's own with a packages folder, an icon cache and the default download folder.
 * SetUp and TearDown mirror each other: the base fixture first and last, and the owner window
 * before the manager is told of it. The helpers add requests, post progress texts, open panels and
 * drive clicks at control centres. Several of them run the message loop, because each step they
 * trigger is handled on a later turn of the loop.
 */
#include "downloads/testing/download_panel_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "downloads/download_item.h"
#include "downloads/download_progress_json.h"
#include "foundation/messages/window_messages.h"
#include "foundation/net/curl_global.h"
#include "foundation/settings/setting_data.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/list_box.h"
#include "platform/text/text.h"

namespace downloads_test {

void DownloadPanelFixture::SetUp() {
  DownloadFormsFixture::SetUp();
  ASSERT_TRUE(CurlGlobalInit());
  // The settings are reset here and again at teardown, so nothing one test stores can change
  // another test.
  CSettingData::ResetForTesting();
  portal_ = std::make_unique<service::testing::ClientServicePortal>("download-panel-test-");
  // The packages folder exists before the portal starts, so ServePackage only has to write a file
  // into it.
  std::filesystem::create_directories(portal_->root() / "packages");
  ASSERT_TRUE(portal_->Start());
  portal_->AimClientService();

  manager_ = std::make_shared<CDownloadTaskMgr>();
  // The manager's rescan and icon requests are answered with nothing, so no test depends on them.
  manager_->SetRescanRequest([] {});
  manager_->SetIconRequest([](const std::wstring&, std::int32_t) {});
  icons_ = std::make_shared<QDownloadIconMgr>();
  owner_ = new DownloadOwnerForm(*manager_);
  ownerHwnd_ = owner_->Create(nullptr, L"澄川软件管家", WS_POPUP, 0, false, {100, 60, 740, 480});
  ASSERT_NE(ownerHwnd_, nullptr);
  owner_->ShowWindow(true, true);
  // The manager is pointed at the owner only once its window exists and is shown, since its
  // progress messages are posted to that handle.
  manager_->SetOwnerWindow(ownerHwnd_);
  ASSERT_TRUE(CDownloadTaskMgr::GetDefaultDownloadDir(folder_));
}

void DownloadPanelFixture::TearDown() {
  // Every task ends (cancelled if need be) before its windows, portal and folders go.
  for (int softId : ListedIds()) manager_->RemoveTask(softId);
  EXPECT_TRUE(RunUntil([this] { return manager_->IsIdle(); }, 60));
  // The manager is detached before the owner closes, so nothing is posted to a closed handle; the
  // owner is looked up by handle because a test may already have closed it.
  manager_->SetOwnerWindow(nullptr);
  if (ui::WindowImplBase* owner = ui::WindowImplBase::FromHandle(ownerHwnd_)) owner->Close();
  RunUntilIdle();
  // The portal goes first, then the icons and the manager, all before the base fixture's teardown,
  // the reverse of SetUp.
  portal_.reset();
  icons_.reset();
  manager_.reset();
  CSettingData::ResetForTesting();
  DownloadFormsFixture::TearDown();
}

void DownloadPanelFixture::ServePackage(const std::string& name, const std::string& bytes) {
  std::ofstream(portal_->root() / "packages" / name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string DownloadPanelFixture::PackageUrl(const std::string& name) const {
  return portal_->TlsUrl("/packages/" + name);
}

std::string DownloadPanelFixture::StalledUrl(int softId) const {
  return portal_->TlsUrl("/test/stall/" + std::to_string(softId));
}

std::wstring DownloadPanelFixture::TaskJson(int softId, const std::string& fileName, const std::string& url) {
  return platform::text::Utf8ToWide("{\"softid\":" + std::to_string(softId) + ",\"filename\":\"" + fileName +
                                    "\",\"downurl\":\"" + url + "\",\"softname\":\"演示软件 " +
                                    std::to_string(softId) + "\",\"filelogo\":\"\"}");
}

void DownloadPanelFixture::AddStalledTask(int softId, const std::string& fileName, bool waitForStart) {
  ASSERT_TRUE(manager_->AddTask(TaskJson(softId, fileName, StalledUrl(softId))));
  if (!waitForStart) return;
  // The trailing comma keeps soft id 1 from matching a progress text about soft id 12.
  const std::wstring id = L"\"softid\":" + std::to_wstring(softId) + L",";
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<std::wstring> texts = owner_->ProgressTexts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::wstring& text) { return text.find(id) != text.npos; });
  })) << "task " << softId << " never started";
}

void DownloadPanelFixture::PostProgress(int softId, int state, int progress, const std::wstring& speed) {
  // The text travels in wParam, which the owner reads as a string pointer; because it is posted,
  // the caller must run the loop before the owner sees it.
  kit::PostMessage(ownerHwnd_, WM_ZEDAROV_DOWNLOAD_PROGRESS,
                   kit::MakeHeapText(MakeProgressJson(softId, state, progress, speed)), 0);
}

DownloadForm* DownloadPanelFixture::OpenPanel(int anchorX, int anchorY) {
  auto* panel = new DownloadForm(ownerHwnd_, anchorX, anchorY, manager_.get(), icons_.get());
  panelHwnd_ = panel->Create(ownerHwnd_, DownloadForm::kWindowText, WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  EXPECT_NE(panelHwnd_, nullptr);
  panel->ShowAtPoint();
  // Pending messages are handled and the panel is laid out, so its rows have positions a click can
  // aim at.
  RunUntilIdle();
  panel->ArrangeNow();
  return panel;
}

std::vector<DownloadItem*> DownloadPanelFixture::Rows(DownloadForm* panel) {
  std::vector<DownloadItem*> rows;
  // A panel with no control named "list" yields no rows, and list items that are not DownloadItem
  // rows are skipped.
  auto* list = dynamic_cast<ui::ListBox*>(panel->FindControl(L"list"));
  if (!list) return rows;
  for (std::size_t i = 0; i < list->GetCount(); ++i) {
    if (auto* row = dynamic_cast<DownloadItem*>(list->GetItemAt(i))) rows.push_back(row);
  }
  return rows;
}

DownloadItem* DownloadPanelFixture::Row(DownloadForm* panel, int softId) {
  for (DownloadItem* row : Rows(panel)) {
    if (row->GetSoftId() == softId) return row;
  }
  return nullptr;
}

std::vector<int> DownloadPanelFixture::RowIds(DownloadForm* panel) {
  std::vector<int> ids;
  for (DownloadItem* row : Rows(panel)) ids.push_back(row->GetSoftId());
  return ids;
}

namespace {

// The control's centre, the window laid out first.
ui::CPoint CentreOf(ui::WindowImplBase* window, ui::Control* control) {
  // The window is laid out first so GetPos is current; a rect with left 10, top 20, right 110 and
  // bottom 60 gives the point (60, 40).
  window->ArrangeNow();
  const ui::UiRect r = control->GetPos();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

void DownloadPanelFixture::ClickAt(ui::WindowImplBase* window, ui::Control* control) {
  const ui::CPoint at = CentreOf(window, control);
  // The move comes first so the control sees the pointer over it before the press, as with a real
  // mouse.
  window->InjectMouseMove(at);
  window->InjectLeftButtonDown(at);
  window->InjectLeftButtonUp(at);
}

void DownloadPanelFixture::DoubleClickAt(ui::WindowImplBase* window, ui::Control* control) {
  // Windows delivers a double-click as down, up, double-click, up; the first click supplies the
  // first two.
  ClickAt(window, control);
  const ui::CPoint at = CentreOf(window, control);
  window->InjectLeftDoubleClick(at);
  window->InjectLeftButtonUp(at);
}

std::vector<int> DownloadPanelFixture::ListedIds() const {
  std::vector<int> ids;
  // Downloading ids come before completed ones.
  for (const SoftTaskInfo& task : manager_->CopyDownloadingList()) ids.push_back(task.softId);
  for (const SoftTaskInfo& task : manager_->CopyCompletedList()) ids.push_back(task.softId);
  return ids;
}

}  // namespace downloads_test
