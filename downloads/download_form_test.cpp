// The download panel over the headless host, fed by a real direct download manager whose tasks fetch from the
// devportal, with a stand-in main window that does with their messages what the main window does.

#include "downloads/download_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "devportal/test_routes.h"
#include "downloads/aria2_task_mgr.h"
#include "downloads/download_item.h"
#include "downloads/download_task_form.h"
#include "downloads/q_download_icon_mgr.h"
#include "downloads/testing/download_panel_fixture.h"
#include "foundation/messages/window_messages.h"
#include "foundation/settings/setting_data.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/button.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/global_manager.h"
#include "kit/ui/label.h"
#include "kit/ui/option.h"
#include "kit/ui/progress.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/screen.h"
#include "kit/windows/test_driver.h"
#include "platform/fs/path_map.h"
#include "platform/ini/profile.h"
#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "testing/file_helpers.h"

namespace downloads_test {
namespace {

std::wstring StateOf(DownloadItem* row) {
  auto* label = dynamic_cast<ui::Label*>(row->FindSubControl(L"label_state"));
  return label ? label->GetText() : L"(no state label)";
}

bool RetryShown(DownloadItem* row) { return row->FindSubControl(L"btn_retry")->IsVisible(); }

int FillWidth(DownloadItem* row) { return row->FindSubControl(L"label_progress")->GetFixedWidth(); }

class DownloadPanelTest : public DownloadPanelFixture {};

// Each state a download can be in, as its row tells it; then progress applied in place while the panel shows.
TEST_F(DownloadPanelTest, RowsShowTheStateOfEachDownloadAndFollowItsProgress) {
  for (int softId = 101; softId <= 105; ++softId) AddStalledTask(softId, "setup" + std::to_string(softId) + ".exe");
  AddStalledTask(106, "queued.exe", false);  // a sixth waits for a worker
  PostProgress(101, 1, 42, L"512KB/s");
  PostProgress(102, 6, 0);
  ASSERT_TRUE(RunUntil([&] { return owner_->ProgressTexts().size() == 7; }));

  DownloadForm* panel = OpenPanel();
  ASSERT_EQ(RowIds(panel), (std::vector<int>{101, 102, 103, 104, 105, 106}));
  struct Expected {
    int softId;
    std::wstring state;
    bool retry;
  } rows[] = {
      {101, L"42%  512KB/s", false},
      {102, L"下载失败，请重试", true},
      {103, L"0%  0KB/s", false},
      {106, L"正在准备下载", false},
  };
  for (const Expected& e : rows) {
    SCOPED_TRACE(e.softId);
    DownloadItem* row = Row(panel, e.softId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetName(), std::to_wstring(e.softId));
    EXPECT_EQ(StateOf(row), e.state);
    EXPECT_EQ(RetryShown(row), e.retry);
    EXPECT_TRUE(row->FindSubControl(L"btn_del")->IsVisible());
    EXPECT_EQ(dynamic_cast<ui::Label*>(row->FindSubControl(L"label_title"))->GetText(),
              L"演示软件 " + std::to_wstring(e.softId));
    EXPECT_EQ(row->FindSubControl(L"control_img")->GetBkImage(), icons_->GetSoftIconPath(e.softId));
  }
  EXPECT_EQ(dynamic_cast<ui::Progress*>(Row(panel, 101)->FindSubControl(L"progress"))->GetValue(), 42);

  PostProgress(103, 2, 0);
  PostProgress(104, 3, 0);
  PostProgress(105, 0, 0);
  PostProgress(101, 1, 50, L"1.5MB/S");
  PostProgress(999, 1, 10);
  ASSERT_TRUE(RunUntil([&] { return owner_->PanelAnswers().size() == 5; }));
  EXPECT_EQ(owner_->PanelAnswers(), (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(RowIds(panel), (std::vector<int>{101, 102, 103, 106}));
  EXPECT_EQ(StateOf(Row(panel, 103)), L"安装中");
  EXPECT_EQ(StateOf(Row(panel, 101)), L"50%  1.5MB/S");
  std::vector<int> snapshot;
  for (const SoftTaskInfo& task : panel->Snapshot()) snapshot.push_back(task.softId);
  EXPECT_EQ(snapshot, (std::vector<int>{101, 102, 103, 106}));

  // A row that fails while shown gets its retry button in place, beside the delete button.
  panel->ArrangeNow();
  PostProgress(106, 6, 0);
  ASSERT_TRUE(RunUntil([&] { return owner_->PanelAnswers().size() == 6; }));
  panel->ArrangeNow();
  DownloadItem* failed = Row(panel, 106);
  const ui::UiRect retry = failed->FindSubControl(L"btn_retry")->GetPos();
  const ui::UiRect remove = failed->FindSubControl(L"btn_del")->GetPos();
  EXPECT_EQ(retry.Width(), ui::DpiManager::ScaleInt(16));
  EXPECT_EQ(retry.left, remove.right + ui::DpiManager::ScaleInt(5));
  EXPECT_TRUE(failed->GetPos().Contains({retry.left, retry.top}) && retry.right <= failed->GetPos().right);
}

// Progress changes a shown row in place: a state text of another length takes no other room and the fill is placed
// alone, so the list is not laid out again, only the fills that moved; and that gives what laying out the whole
// panel gives.
TEST_F(DownloadPanelTest, ProgressChangesItsRowInPlaceWithoutLayingTheListOutAgain) {
  for (int softId = 121; softId <= 123; ++softId) AddStalledTask(softId, "setup" + std::to_string(softId) + ".exe");
  DownloadForm* panel = OpenPanel();
  panel->ArrangeIfNeeded();
  std::vector<const ui::Box*> arranged;
  panel->SetArrangeObserver([&](const ui::Box& box) { arranged.push_back(&box); });
  PostProgress(121, 1, 10, L"1KB/s");
  PostProgress(122, 1, 55, L"1.5MB/S");
  PostProgress(121, 1, 11, L"1023KB/s");
  PostProgress(123, 1, 0, L"8KB/s");
  ASSERT_TRUE(RunUntil([&] { return owner_->PanelAnswers().size() == 4; }));
  EXPECT_EQ(StateOf(Row(panel, 121)), L"11%  1023KB/s");
  EXPECT_EQ(StateOf(Row(panel, 123)), L"0%  8KB/s");
  EXPECT_FALSE(panel->NeedsWholeArrange());
  panel->ArrangeIfNeeded();
  EXPECT_EQ(arranged, (std::vector<const ui::Box*>{Row(panel, 121), Row(panel, 122)})) << "the rows whose fill moved";

  const auto inPlace = ui::AllRects(panel->GetRoot());
  panel->ArrangeNow();
  EXPECT_EQ(inPlace, ui::AllRects(panel->GetRoot()));
  EXPECT_EQ(Row(panel, 122)->FindSubControl(L"label_progress")->GetPos().Width(),
            Row(panel, 122)->GetPos().Width() * 55 / 100);
}

class DownloadPanelScaleTest : public DownloadPanelFixture, public ::testing::WithParamInterface<int> {
 protected:
  DownloadPanelScaleTest() : DownloadPanelFixture(GetParam()) {}
};

// The fill behind a row is its share of the row: of the row's own width once laid out, of the assumed width before.
TEST_P(DownloadPanelScaleTest, ProgressFillsItsShareOfTheRow) {
  AddStalledTask(111, "a.exe");
  AddStalledTask(112, "b.exe");
  DownloadForm* panel = OpenPanel();
  PostProgress(111, 1, 50, L"1KB/s");
  PostProgress(112, 1, 25, L"1KB/s");
  ASSERT_TRUE(RunUntil([&] { return owner_->PanelAnswers().size() == 2; }));
  for (const auto& [softId, percent] : {std::pair{111, 50}, std::pair{112, 25}}) {
    DownloadItem* row = Row(panel, softId);
    ASSERT_NE(row, nullptr);
    const int rowWidth = row->GetPos().Width();
    EXPECT_EQ(rowWidth, ui::DpiManager::ScaleInt(280)) << "the row is its list's width less its margins";
    EXPECT_EQ(FillWidth(row), rowWidth * percent / 100) << softId;
    panel->ArrangeNow();
    EXPECT_EQ(row->FindSubControl(L"label_progress")->GetPos().Width(), rowWidth * percent / 100);
  }

  // A row that was never laid out takes the assumed width, scaled once.
  DownloadItem row(ownerHwnd_);
  ASSERT_TRUE(ui::GlobalManager::FillBoxWithCache(&row, DownloadItem::kSkinFile));
  SoftTaskInfo task;
  task.progress = 50;
  row.Init(L"", 113, L"c", L"c.exe", 1, task, false);
  EXPECT_EQ(FillWidth(&row), ui::DpiManager::ScaleInt(142));
}

INSTANTIATE_TEST_SUITE_P(Scales, DownloadPanelScaleTest, ::testing::Values(100, 150));

// Delete and retry leave the panel's hands: the row goes at once, the owner hears each exactly once and acts.
TEST_F(DownloadPanelTest, DeleteAndRetryGoToTheOwnerOnce) {
  AddStalledTask(201, "a.exe");
  AddStalledTask(202, "b.exe");
  AddStalledTask(203, "c.exe");
  PostProgress(202, 6, 0);
  ASSERT_TRUE(RunUntil([&] { return owner_->ProgressTexts().size() == 4; }));
  DownloadForm* panel = OpenPanel();

  ClickAt(panel, Row(panel, 201)->FindSubControl(L"btn_del"));
  EXPECT_EQ(RowIds(panel), (std::vector<int>{202, 203}));
  RunUntilIdle();
  EXPECT_EQ(owner_->CountOf(WM_ZEDAROV_CANCEL_DOWNLOAD), 1);
  EXPECT_EQ(ListedIds(), (std::vector<int>{202, 203}));
  // The rows left still follow their downloads.
  PostProgress(203, 1, 77, L"9KB/s");
  ASSERT_TRUE(RunUntil([&] { return owner_->PanelAnswers().size() == 1; }));
  EXPECT_EQ(StateOf(Row(panel, 203)), L"77%  9KB/s");

  ClickAt(panel, Row(panel, 202)->FindSubControl(L"btn_retry"));
  EXPECT_EQ(RowIds(panel), (std::vector<int>{203}));
  ASSERT_TRUE(RunUntil([&] { return owner_->CountOf(WM_ZEDAROV_RETRY_DOWNLOAD) == 1; }));
  RunUntilIdle();
  // The owner queued it again and rebuilt the tab: one row for it, after the others.
  EXPECT_EQ(RowIds(panel), (std::vector<int>{203, 202}));
  EXPECT_FALSE(RetryShown(Row(panel, 202)));
  EXPECT_EQ(owner_->CountOf(WM_ZEDAROV_RETRY_DOWNLOAD), 1);
  EXPECT_EQ(owner_->CountOf(WM_ZEDAROV_CANCEL_DOWNLOAD), 1);
  EXPECT_TRUE(IsOpen(panelHwnd_));

  // A cancel from elsewhere (the page's) takes the row and the record off the panel too.
  kit::PostMessage(ownerHwnd_, WM_ZEDAROV_CANCEL_DOWNLOAD, 203, 0);
  RunUntilIdle();
  EXPECT_EQ(RowIds(panel), (std::vector<int>{202}));
  ASSERT_EQ(panel->Snapshot().size(), 1u);
  EXPECT_EQ(panel->Snapshot()[0].softId, 202);
}

// A finished task's row goes and the rows below move up before the screen shows it: a press where the screen
// showed a row's delete button deletes that row, not the one that lies there now; a press on the row that went does
// nothing.
TEST_F(DownloadPanelTest, APressGoesToTheRowTheScreenShowedUnderThePointer) {
  for (int softId : {501, 502, 503, 504}) AddStalledTask(softId, std::to_string(softId) + ".exe");
  ASSERT_TRUE(RunUntil([&] { return owner_->ProgressTexts().size() == 4; }));
  DownloadForm* panel = OpenPanel();
  auto deleteOf = [&](int softId) {
    const ui::UiRect r = Row(panel, softId)->FindSubControl(L"btn_del")->GetPos();
    return ui::CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  const ui::CPoint first = deleteOf(501);
  const ui::CPoint second = deleteOf(502);
  panel->OnHostPainted();  // the screen shows the four rows
  PostProgress(501, 3, 0);
  ASSERT_TRUE(RunUntil([&] { return RowIds(panel) == std::vector<int>{502, 503, 504}; }));

  struct Case {
    ui::CPoint at;
    std::vector<int> cancelled;
  };
  const Case cases[] = {{second, {502}}, {first, {502}}};
  for (const Case& c : cases) {
    panel->InjectMouseMove(c.at);
    panel->InjectLeftButtonDown(c.at);
    panel->InjectLeftButtonUp(c.at);
    RunUntilIdle();
    std::vector<int> cancelled;
    for (const auto& [message, wParam] : owner_->Heard()) {
      if (message == WM_ZEDAROV_CANCEL_DOWNLOAD) cancelled.push_back(static_cast<int>(wParam));
    }
    EXPECT_EQ(cancelled, c.cancelled) << c.at.x << "," << c.at.y;
  }
  EXPECT_EQ(RowIds(panel), (std::vector<int>{503, 504}));
  // Once the screen shows the rows where they are, a press goes where they are.
  panel->OnHostPainted();
  ClickAt(panel, Row(panel, 503)->FindSubControl(L"btn_del"));
  RunUntilIdle();
  EXPECT_EQ(RowIds(panel), (std::vector<int>{504}));
}

// A completed download opens on a double-click: an installer package itself, anything else its folder.
TEST_F(DownloadPanelTest, CompletedRowsOpenTheirPackageOrTheFolder) {
  vztest::WriteBytes(program_->ProgramHost("data/zedarov/downloadlist.dat"),
                     "\xEF\xBB\xBF" R"([{"fileName":"Setup.EXE","softId":301,"softName":"澄川输入法"},)"
                     R"({"fileName":"pack.zip","softId":302,"softName":"压缩包"},)"
                     R"({"fileName":"tool.Msi","softId":303,"softName":"工具"}])");
  ASSERT_TRUE(manager_->LoadDownloadList());
  DownloadForm* panel = OpenPanel();
  kit::test::Driver d(panel);
  EXPECT_TRUE(Rows(panel).empty());
  d.Click(L"download_complete");
  EXPECT_TRUE(panel->IsShowingCompleted());
  EXPECT_EQ(panel->FindControl(L"box_download")->GetBkImage(), DownloadForm::kCompletedTabImage);
  ASSERT_EQ(RowIds(panel), (std::vector<int>{301, 302, 303}));
  struct Case {
    int softId;
    std::wstring opened;
  } cases[] = {
      {301, folder_ + L"Setup.EXE"},
      {302, folder_},
      {303, folder_ + L"tool.Msi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.softId);
    DownloadItem* row = Row(panel, c.softId);
    EXPECT_EQ(StateOf(row), L"已下载");
    EXPECT_EQ(row->GetToolTipText(), L"双击打开");
    EXPECT_FALSE(RetryShown(row));
    DoubleClickAt(panel, row);
    EXPECT_EQ(platform::TakeRecordedShellCalls(), (std::vector<platform::ShellCall>{{L"open", c.opened, L""}}));
  }
  // A double-click on a downloading row opens nothing.
  AddStalledTask(304, "d.exe");
  d.Click(L"downlaod_now");
  ASSERT_EQ(RowIds(panel), (std::vector<int>{304}));
  DoubleClickAt(panel, Row(panel, 304));
  EXPECT_TRUE(platform::TakeRecordedShellCalls().empty());

  // With the download folder gone, nothing opens.
  platform::ini::WritePrivateProfileString(kSettingSection, kSettingDownloadPath,
                                           platform::fs::FromHostPath(program_->root().Host("gone")) + L"\\",
                                           CSettingData::GetFilePath());
  d.Click(L"download_complete");
  DoubleClickAt(panel, Row(panel, 301));
  EXPECT_TRUE(platform::TakeRecordedShellCalls().empty());
}

// Each tab click asks the manager again: a download added while the panel is open shows after the next one, once.
TEST_F(DownloadPanelTest, TabsRebuildTheirRowsFromTheManager) {
  vztest::WriteBytes(program_->ProgramHost("data/zedarov/downloadlist.dat"),
                     "\xEF\xBB\xBF" R"([{"fileName":"a.zip","softId":401,"softName":"甲"}])");
  ASSERT_TRUE(manager_->LoadDownloadList());
  AddStalledTask(402, "b.exe");
  DownloadForm* panel = OpenPanel();
  kit::test::Driver d(panel);
  EXPECT_FALSE(panel->IsShowingCompleted());
  EXPECT_EQ(panel->FindControl(L"box_download")->GetBkImage(), DownloadForm::kDownloadingTabImage);
  EXPECT_EQ(RowIds(panel), (std::vector<int>{402}));

  AddStalledTask(401, "a.zip");  // downloaded before, and again now
  EXPECT_EQ(RowIds(panel), (std::vector<int>{402}));
  d.Click(L"downlaod_now");
  EXPECT_EQ(RowIds(panel), (std::vector<int>{402, 401}));
  d.Click(L"downlaod_now");
  EXPECT_EQ(RowIds(panel), (std::vector<int>{402, 401}));
  d.Click(L"download_complete");
  EXPECT_EQ(RowIds(panel), (std::vector<int>{401}));
  EXPECT_TRUE(d.Find<ui::Option>(L"download_complete")->IsSelected());

  // Progress is for downloading rows: the completed row of the same software keeps what it shows.
  const std::size_t answered = owner_->PanelAnswers().size();
  PostProgress(401, 1, 10, L"1KB/s");
  PostProgress(401, 3, 0);
  ASSERT_TRUE(RunUntil([&] { return owner_->PanelAnswers().size() == answered + 2; }));
  EXPECT_EQ(owner_->PanelAnswers(), std::vector<bool>(answered + 2, false));
  ASSERT_EQ(RowIds(panel), (std::vector<int>{401}));
  EXPECT_EQ(StateOf(Row(panel, 401)), L"已下载");

  // A rebuild the owner asks for shows the downloading tab as selected.
  panel->RefreshList(false);
  EXPECT_TRUE(d.Find<ui::Option>(L"downlaod_now")->IsSelected());
  EXPECT_FALSE(d.Find<ui::Option>(L"download_complete")->IsSelected());
  EXPECT_EQ(panel->FindControl(L"box_download")->GetBkImage(), DownloadForm::kDownloadingTabImage);
  EXPECT_EQ(RowIds(panel), (std::vector<int>{402, 401}));
}

// The folder and settings buttons ask the owner and leave the panel open; a right click does nothing; the panel
// goes when it loses the focus, and with its close button.
TEST_F(DownloadPanelTest, ButtonsAskTheOwnerAndFocusLossCloses) {
  DownloadForm* panel = OpenPanel();
  kit::test::Driver d(panel);
  d.Click(L"btn_download_path");
  d.Click(L"settingbtn");
  RunUntilIdle();
  EXPECT_EQ(owner_->Heard(), (std::vector<std::pair<UINT, WPARAM>>{{WM_ZEDAROV_OPEN_DOWNLOAD_FOLDER, 0},
                                                                   {WM_ZEDAROV_SHOW_SETTINGS, 0}}));
  EXPECT_TRUE(IsOpen(panelHwnd_));

  d.ClearEventLog();
  d.RightClick(L"list");
  d.RightClick(L"btn_download_path");
  RunUntilIdle();
  EXPECT_TRUE(d.EventLog({ui::kEventMouseRightButtonDown, ui::kEventMouseRightButtonUp, ui::kEventClick}).empty());
  EXPECT_TRUE(IsOpen(panelHwnd_));

  panel->InjectFocus(false);
  RunUntilIdle();
  EXPECT_FALSE(IsOpen(panelHwnd_));
  EXPECT_EQ(DownloadForm::Find(), nullptr);

  panel = OpenPanel();
  kit::test::Driver again(panel);
  again.Click(L"closebtn");
  RunUntilIdle();
  EXPECT_FALSE(IsOpen(panelHwnd_));
  EXPECT_EQ(owner_->Heard().size(), 2u);
}

// The panel's window hangs one pixel below its anchor (its content a shadow band lower), its content starts at the
// anchor's x, and the content stays inside the work area of the anchor's monitor.
TEST_F(DownloadPanelTest, PlacementKeepsThePanelInsideTheWorkArea) {
  ui::SetMonitorWorkAreas({{0, 0, 1920, 1040}, {1920, 0, 3200, 1024}});
  const int w = ui::DpiManager::ScaleInt(300);
  const int h = ui::DpiManager::ScaleInt(382);
  const int band = ui::DpiManager::ScaleInt(14);
  struct Case {
    const char* what;
    ui::CPoint anchor;
    ui::CPoint contentAt;
  } cases[] = {
      {"room enough", {600, 100}, {600, 101 + band}},
      {"at the right edge", {1800, 100}, {1920 - w, 101 + band}},
      {"left of the screen", {-40, 100}, {0, 101 + band}},
      {"at the bottom", {600, 900}, {600, 1040 - h}},
      {"on the second monitor, at its edge", {3150, 20}, {3200 - w, 21 + band}},
      {"on no monitor: the first one", {5000, 100}, {1920 - w, 101 + band}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadForm* panel = OpenPanel(c.anchor.x, c.anchor.y);
    ASSERT_EQ(panel->GetShadowCorner().top, band);
    const ui::UiRect content = panel->GetWindowRect(false);
    EXPECT_EQ(content.left, c.contentAt.x);
    EXPECT_EQ(content.top, c.contentAt.y);
    EXPECT_EQ(content.Width(), w);
    EXPECT_EQ(content.Height(), h);
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(ui::GetForegroundWindow(), panelHwnd_);
    panel->Close();
    RunUntilIdle();
  }
  ui::SetMonitorWorkAreas({});
}

// The panel and the dialog share a class and a window text; each is found as itself, and never once it is gone.
TEST_F(DownloadPanelTest, PanelAndDialogAreEachFoundAsThemselves) {
  Aria2EngineConfig config;
  config.enginePath = platform::fs::FromHostPath(program_->root().Host("no-engine"));
  CAria2TaskMgr engineTasks(config, {});
  EXPECT_EQ(DownloadForm::Find(), nullptr);
  EXPECT_EQ(CDownloadTaskForm::Find(), nullptr);
  DownloadForm* panel = OpenPanel();
  auto* dialog = new CDownloadTaskForm(L"", &engineTasks);
  dialog->Create(ownerHwnd_, CDownloadTaskForm::kWindowText, WS_POPUP | WS_VISIBLE, 0);
  const HWND dialogHwnd = dialog->GetHWND();
  RunUntilIdle();
  EXPECT_EQ(DownloadForm::Find(), panel);
  EXPECT_EQ(CDownloadTaskForm::Find(), dialog);
  panel->Close();
  RunUntilIdle();
  EXPECT_EQ(DownloadForm::Find(), nullptr);
  EXPECT_EQ(CDownloadTaskForm::Find(), dialog);
  dialog->Close();
  RunUntilIdle();
  EXPECT_FALSE(IsOpen(dialogHwnd));
  EXPECT_EQ(CDownloadTaskForm::Find(), nullptr);
}

// At the main window's close every running download is cancelled and its partial file deleted; completed
// downloads stay.
TEST_F(DownloadPanelTest, CancelAllTasksEndsEveryDownloadAndLeavesNoPartialFile) {
  vztest::WriteBytes(program_->ProgramHost("data/zedarov/downloadlist.dat"),
                     "\xEF\xBB\xBF" R"([{"fileName":"kept.zip","softId":501,"softName":"留下"}])");
  ASSERT_TRUE(manager_->LoadDownloadList());
  // Half a transfer each: the size is known, some bytes arrive, the rest never does.
  for (int softId = 502; softId <= 504; ++softId) {
    ASSERT_TRUE(manager_->AddTask(TaskJson(softId, "part" + std::to_string(softId) + ".exe",
                                           portal_->TlsUrl("/test/stall?after=70000"))));
  }
  AddStalledTask(505, "waiting.exe", false);
  const std::string folder = platform::fs::ToHostPath(folder_).value_or("");
  const auto partFiles = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.path().extension() == ".part";
    return count;
  };
  ASSERT_TRUE(RunUntil([&] { return partFiles() == 3; })) << "the transfers never began";

  DownloadForm::CancelAllTasks(*manager_);
  EXPECT_TRUE(manager_->CopyDownloadingList().empty());
  ASSERT_TRUE(RunUntil([&] { return manager_->IsIdle(); }));
  EXPECT_EQ(partFiles(), 0);
  EXPECT_EQ(ListedIds(), std::vector<int>{501});
}

// The owner hands progress to the panel only while it is there: once it has closed, queued progress reaches the
// manager alone.
TEST_F(DownloadPanelTest, ProgressQueuedBehindTheCloseReachesOnlyTheManager) {
  AddStalledTask(601, "a.exe");
  DownloadForm* panel = OpenPanel();
  PostProgress(601, 1, 5, L"1KB/s");
  ASSERT_TRUE(RunUntil([&] { return owner_->PanelAnswers().size() == 1; }));
  panel->InjectFocus(false);  // the close is queued first
  for (int percent = 6; percent <= 60; ++percent) PostProgress(601, 1, percent, L"2KB/s");
  ASSERT_TRUE(RunUntil([&] { return owner_->ProgressTexts().size() == 57; }));
  EXPECT_FALSE(IsOpen(panelHwnd_));
  EXPECT_EQ(owner_->PanelAnswers().size(), 1u);
  const std::vector<SoftTaskInfo> downloading = manager_->CopyDownloadingList();
  ASSERT_EQ(downloading.size(), 1u);
  EXPECT_EQ(downloading[0].progress, 60);
}

// Real downloads under an open panel: one finishes, one fails and is retried once its package is there, one is
// deleted, and the panel closes while another's progress is still coming. No download is lost or listed twice.
TEST_F(DownloadPanelTest, RealDownloadsComeFinishFailAndGoUnderAnOpenPanel) {
  const std::string slow = "/test/slow?n=2000000&chunk=100000&delay_ms=30";
  DownloadForm* panel = OpenPanel();
  kit::test::Driver d(panel);
  EXPECT_TRUE(Rows(panel).empty());
  ASSERT_TRUE(manager_->AddTask(TaskJson(701, "slow.zip", portal_->TlsUrl(slow))));
  ASSERT_TRUE(manager_->AddTask(TaskJson(702, "late.zip", PackageUrl("late.zip"))));
  AddStalledTask(703, "stalled.exe");
  d.Click(L"downlaod_now");
  EXPECT_EQ(RowIds(panel), (std::vector<int>{701, 702, 703}));

  ASSERT_TRUE(RunUntil([&] { return Row(panel, 702) && RetryShown(Row(panel, 702)); })) << "702 never failed";
  EXPECT_EQ(StateOf(Row(panel, 702)), L"下载失败，请重试");
  bool sawProgress = false;
  ASSERT_TRUE(RunUntil([&] {
    if (DownloadItem* row = Row(panel, 701)) sawProgress = sawProgress || FillWidth(row) > 0;
    return Row(panel, 701) == nullptr;
  })) << "701 never finished";
  EXPECT_TRUE(sawProgress) << "701's row never showed its progress";

  const std::string late = devportal::TestPattern(0, 150000);
  ServePackage("late.zip", late);
  ClickAt(panel, Row(panel, 702)->FindSubControl(L"btn_retry"));
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<SoftTaskInfo> completed = manager_->CopyCompletedList();
    return std::any_of(completed.begin(), completed.end(), [](const SoftTaskInfo& t) { return t.softId == 702; }) &&
           manager_->CopyDownloadingList().size() == 1;
  })) << "the retried download never finished";
  ClickAt(panel, Row(panel, 703)->FindSubControl(L"btn_del"));
  RunUntilIdle();
  EXPECT_TRUE(manager_->CopyDownloadingList().empty());

  ASSERT_TRUE(manager_->AddTask(TaskJson(704, "last.zip", portal_->TlsUrl(slow))));
  d.Click(L"downlaod_now");
  const std::size_t answered = owner_->PanelAnswers().size();
  ASSERT_TRUE(RunUntil([&] { return owner_->PanelAnswers().size() > answered + 2; }));
  panel->InjectFocus(false);
  ASSERT_TRUE(RunUntil([&] { return manager_->IsIdle() && manager_->CopyDownloadingList().empty(); }));
  EXPECT_FALSE(IsOpen(panelHwnd_));

  std::vector<int> listed = ListedIds();
  EXPECT_EQ(listed, (std::vector<int>{701, 702, 704}));
  EXPECT_EQ(vztest::ReadBytes(platform::fs::ToHostPath(folder_ + L"late.zip").value_or("")), late);
  EXPECT_EQ(vztest::ReadBytes(platform::fs::ToHostPath(folder_ + L"slow.zip").value_or("")),
            devportal::TestPattern(0, 2000000));
  panel = OpenPanel();
  kit::test::Driver again(panel);
  again.Click(L"download_complete");
  EXPECT_EQ(RowIds(panel), (std::vector<int>{701, 702, 704}));
}

}  // namespace
}  // namespace downloads_test
