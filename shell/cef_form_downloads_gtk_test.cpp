// The download windows as the main window opens and feeds them: the download dialog for a link handed over by a
// second start or given on the command line (one at a time, links only), and the download panel under the download
// button, which follows the progress, cancel and retry messages the main window receives.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "downloads/download_form.h"
#include "downloads/download_item.h"
#include "downloads/download_task_form.h"
#include "downloads/download_task_mgr.h"
#include "foundation/messages/window_messages.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/loop_stall_probe.h"
#include "kit/windows/screen.h"
#include "platform/fs/path_map.h"
#include "platform/ipc/shared_memory.h"
#include "platform/text/text.h"
#include "shell/cef_form_test_fixture.h"
#include "testing/file_helpers.h"

namespace cef_form_test {
namespace {

class DownloadWindowsTest : public CefFormTest {
 protected:
  void TearDown() override {
    for (const SoftTaskInfo& task : CDownloadTaskMgr::GetInstance().CopyDownloadingList()) {
      CDownloadTaskMgr::GetInstance().RemoveTask(task.softId);
    }
    if (CDownloadTaskForm* dialog = CDownloadTaskForm::Find()) dialog->Close();
    if (DownloadForm* panel = DownloadForm::Find()) panel->Close();
    RunFor(200ms);
    CefFormTest::TearDown();
  }
  // A second start's hand-off: the text in the shared area, then the message that names the area.
  void HandOver(const std::string& text) {
    platform::ipc::SharedMemory area;
    ASSERT_TRUE(area.Create(L"UrlSharedMemory"));
    area.WriteText(text);
    kit::SendMessage(hwnd_, WM_ZEDAROV_SHARED_MEMORY, 1, 0);
    driver_->Settle();
  }
  static std::wstring DialogLinks() {
    CDownloadTaskForm* dialog = CDownloadTaskForm::Find();
    auto* edit = dialog ? dynamic_cast<ui::RichEdit*>(dialog->FindControl(L"download_url")) : nullptr;
    return edit ? edit->GetText() : L"<no dialog>";
  }
  std::string StalledTask(int soft_id) {
    return R"({"softid":)" + std::to_string(soft_id) + R"(,"downurl":")" + portal_->TlsUrl("/test/stall") +
           R"(","filename":"stalled)" + std::to_string(soft_id) + R"(.exe","softname":"停住的软件"})";
  }
  // The state text of the panel's row for a task; empty when the panel shows no such row.
  static std::wstring RowState(std::int32_t soft_id) {
    DownloadForm* panel = DownloadForm::Find();
    auto* list = panel ? dynamic_cast<ui::ListBox*>(panel->FindControl(L"list")) : nullptr;
    if (!list) return L"";
    for (std::size_t i = 0; i < list->GetCount(); ++i) {
      auto* row = dynamic_cast<DownloadItem*>(list->GetItemAt(i));
      if (!row || row->GetSoftId() != soft_id) continue;
      auto* state = dynamic_cast<ui::Label*>(row->FindSubControl(L"label_state"));
      return state ? state->GetText() : L"";
    }
    return L"";
  }
};

TEST_F(DownloadWindowsTest, AHandedOverLinkOpensTheDialogOnceAndOnlyForALink) {
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  // Texts that are no link open nothing.
  // The engine's completion hook is no link either, whatever the finished file is called.
  for (const char* text :
       {"", "\"\"", "just some words", "C:\\not a torrent.txt", "2fb9a1c3d4e5f607 1 \"Z:\\tmp\\a b.torrent\""}) {
    SCOPED_TRACE(text);
    HandOver(text);
    EXPECT_EQ(CDownloadTaskForm::Find(), nullptr);
  }

  HandOver("\"https://dl.example/setup.exe\"");
  CDownloadTaskForm* dialog = CDownloadTaskForm::Find();
  ASSERT_NE(dialog, nullptr) << "the link opened no dialog";
  EXPECT_EQ(DialogLinks(), L"https://dl.example/setup.exe") << "its quotation marks go";
  EXPECT_TRUE(dialog->IsWindowVisible());
  EXPECT_FALSE(ui::IsWindowEnabled(hwnd_)) << "the main window waits for the dialog";

  // One dialog at a time: a second link leaves the first dialog as it is.
  HandOver("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(CDownloadTaskForm::Find(), dialog);
  EXPECT_EQ(DialogLinks(), L"https://dl.example/setup.exe");

  dialog->Close();
  ASSERT_TRUE(RunUntil([&] { return CDownloadTaskForm::Find() == nullptr; }));
  EXPECT_TRUE(ui::IsWindowEnabled(hwnd_));
}

TEST_F(DownloadWindowsTest, ALinkOnTheCommandLineOpensTheDialogAfterTheWindowHasShown) {
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive(L"\"https://dl.example/late.exe\""));
  EXPECT_EQ(CDownloadTaskForm::Find(), nullptr) << "not before its delay";
  ASSERT_TRUE(RunUntil([&] { return CDownloadTaskForm::Find() != nullptr; },
                       std::chrono::milliseconds(CefForm::kDownloadDialogDelayMs) + kBound));
  EXPECT_EQ(DialogLinks(), L"https://dl.example/late.exe");
}

// A link of any length: the dialog maps with the link painted in its box, and both windows keep answering.
TEST_F(DownloadWindowsTest, ALongLinkOnTheCommandLineOpensTheDialogPaintedWhileTheProgramAnswers) {
  // One long word: nowhere to wrap it but between any two characters.
  const std::wstring link = L"https://dl.example/" + std::wstring(100000, L'a') + L".exe";
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive(L"\"" + link + L"\""));
  kit::test::LoopStallProbe stalls;
  ASSERT_TRUE(RunUntil([&] { return CDownloadTaskForm::Find() != nullptr; },
                       std::chrono::milliseconds(CefForm::kDownloadDialogDelayMs) + kBound));
  EXPECT_EQ(DialogLinks(), link);
  CDownloadTaskForm* dialog = CDownloadTaskForm::Find();
  {
    kit::test::RealDriver in_dialog(dialog);  // waits until X shows it mapped where the kit put it, and painted
    in_dialog.ExpectShowsItsPaint();
    auto* edit = in_dialog.Find<ui::RichEdit>(L"download_url");
    EXPECT_EQ(edit->GetCaretIndex(), static_cast<int>(link.size())) << "the caret at the link's end";
    EXPECT_GT(edit->GetScrollOffsetY(), 0) << "the box shows the link's end";
    in_dialog.Click(L"btn_cancel");
  }
  EXPECT_TRUE(RunUntil([&] { return CDownloadTaskForm::Find() == nullptr; }));
  // A hang check, generous for a loaded machine: laying the whole link out on every paint took tens of seconds.
  EXPECT_LT(stalls.Worst(), 3s);
}

TEST_F(DownloadWindowsTest, ThePanelOpensUnderItsButtonAndFollowsProgressCancelAndRetry) {
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  ASSERT_TRUE(CDownloadTaskMgr::GetInstance().AddTask(platform::text::Utf8ToWide(StalledTask(7101))));
  ASSERT_TRUE(CDownloadTaskMgr::GetInstance().AddTask(platform::text::Utf8ToWide(StalledTask(7102))));
  // Over the button lies its invisible twin, which takes the click also while the progress circle hides the button.
  driver_->Click(L"btn_down1");
  ASSERT_TRUE(RunUntil([&] { return DownloadForm::Find() && DownloadForm::Find()->IsWindowVisible(); }))
      << "the panel never showed";
  // The panel closes when it loses the focus: it is looked up each time, as the main window does.
  DownloadForm* panel = DownloadForm::Find();
  EXPECT_EQ(panel->Snapshot().size(), 2u);
  const ui::UiRect button = form_->FindControl(L"btn_down1")->GetPos();
  const ui::CPoint anchor = form_->ClientToScreen({button.left, button.top + 10});
  EXPECT_GE(panel->GetWindowRect(true).top, anchor.y) << "it hangs below the button's top";

  // Progress reaches the panel's row.
  ASSERT_TRUE(kit::PostMessage(
      hwnd_, WM_ZEDAROV_DOWNLOAD_PROGRESS,
      kit::MakeHeapText(LR"({"filePath":"","progress":37,"softid":7101,"speed":"1KB/s","state":1})"), 0));
  driver_->Settle();
  EXPECT_TRUE(RunUntil([&] { return RowState(7101) == DownloadItem::StateText(1, 37, L"1KB/s"); }))
      << "the panel's row never showed the progress";

  // A cancel takes the task out of the panel as well as out of the manager.
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_CANCEL_DOWNLOAD, 7101, 0));
  driver_->Settle();
  ASSERT_TRUE(RunUntil([&] { return RowState(7101).empty(); })) << "the cancelled task stayed in the panel";
  ASSERT_NE(DownloadForm::Find(), nullptr);
  EXPECT_FALSE(RowState(7102).empty()) << "the other task stays";

  // A retry queues the task again, and the panel, which forgot it with the cancel that came first, lists it again.
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_RETRY_DOWNLOAD, 7102, 0));
  driver_->Settle();
  ASSERT_TRUE(RunUntil([&] {
    DownloadForm* shown = DownloadForm::Find();
    return shown && shown->Snapshot().size() == 1 && shown->Snapshot().front().softId == 7102 &&
           !RowState(7102).empty();
  })) << "the panel never listed the retried task again";
  EXPECT_EQ(CDownloadTaskMgr::GetInstance().CopyDownloadingList().size(), 1u);
}

// A download whose file arrived whole stays whatever its install does: a package that is no Windows program ends
// as not installed (never as a failed download with a retry button), and a later failed download of the same
// program, retried from its row, deletes nothing either.
TEST_F(DownloadWindowsTest, AFinishedDownloadStaysThroughItsInstallAndThroughARetry) {
  ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  CDownloadTaskMgr& downloads = CDownloadTaskMgr::GetInstance();
  ASSERT_TRUE(RunUntil([&] { return downloads.OwnerWindow() == hwnd_; })) << "the services never started";
  std::wstring folder;
  CDownloadTaskMgr::GetDefaultDownloadDir(folder);
  const std::string package = platform::fs::ToHostPath(folder + L"vz-kept.exe").value_or("");
  const auto task = [&](const std::string& url) {
    return platform::text::Utf8ToWide(R"({"softid":7201,"downurl":")" + portal_->TlsUrl(url) +
                                      R"(","filename":"vz-kept.exe","softname":"留下的软件"})");
  };
  const auto states = [&] {
    std::vector<int> seen;
    for (const std::string& record : Records("refresh")) {
      CefRefPtr<CefValue> text = CefParseJSON(CefString(record), JSON_PARSER_RFC);
      if (!text || text->GetType() != VTYPE_STRING) continue;
      CefRefPtr<CefValue> value = CefParseJSON(text->GetString(), JSON_PARSER_RFC);
      if (!value || value->GetType() != VTYPE_DICTIONARY) continue;
      if (value->GetDictionary()->GetInt(L"softid") == 7201) seen.push_back(value->GetDictionary()->GetInt(L"state"));
    }
    return seen;
  };

  ASSERT_TRUE(downloads.AddTask(task("/test/slow?n=5000&chunk=250&delay_ms=400")));
  driver_->Click(L"btn_down1");
  ASSERT_TRUE(RunUntil([&] { return DownloadForm::Find() && DownloadForm::Find()->IsWindowVisible(); }));
  ASSERT_TRUE(RunUntil([&] { return !RowState(7201).empty(); })) << "the panel never listed the download";
  bool failure_shown = false;
  ASSERT_TRUE(RunUntil([&] {
    failure_shown = failure_shown || RowState(7201) == L"下载失败，请重试";
    return !states().empty() && (states().back() == 0 || states().back() == 6);
  })) << "the task never ended";
  std::vector<int> seen = states();
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0})) << "the page heard a failed download after the install step";
  EXPECT_FALSE(failure_shown) << "the panel offered to download the finished package again";
  EXPECT_TRUE(RunUntil([&] { return RowState(7201).empty(); })) << "the ended task stays on the panel";
  ASSERT_EQ(vztest::ReadBytes(package).value_or("").size(), 5000u);
  if (DownloadForm* panel = DownloadForm::Find()) panel->Close();
  ASSERT_TRUE(RunUntil([&] { return DownloadForm::Find() == nullptr; }));

  // The same program again, from an address that fails: its row offers the retry, which the user clicks.
  ASSERT_TRUE(downloads.AddTask(task("/test/status/404")));
  ASSERT_TRUE(RunUntil([&] { return !states().empty() && states().back() == 6; })) << "the download never failed";
  driver_->Click(L"btn_down1");
  ASSERT_TRUE(RunUntil([&] { return RowState(7201) == L"下载失败，请重试"; })) << "the failed row never showed";
  DownloadForm* panel = DownloadForm::Find();
  ASSERT_NE(panel, nullptr);
  PointDriver panel_driver(panel);
  ui::SetForegroundWindow(panel->GetHWND());
  auto* list = dynamic_cast<ui::ListBox*>(panel->FindControl(L"list"));
  ASSERT_NE(list, nullptr);
  DownloadItem* row = nullptr;
  for (std::size_t i = 0; i < list->GetCount(); ++i) {
    if (auto* item = dynamic_cast<DownloadItem*>(list->GetItemAt(i)); item && item->GetSoftId() == 7201) row = item;
  }
  ASSERT_NE(row, nullptr);
  const std::size_t refreshes = Records("refresh").size();
  panel_driver.ClickAtPoint(CentreOf(row->FindSubControl(L"btn_retry")));
  ASSERT_TRUE(RunUntil([&] { return Records("refresh").size() > refreshes && states().back() == 6; }))
      << "the retried task never ended";
  EXPECT_EQ(vztest::ReadBytes(package).value_or("").size(), 5000u) << "the retry deleted the finished download";
  const std::vector<SoftTaskInfo> completed = downloads.CopyCompletedList();
  EXPECT_EQ(std::count_if(completed.begin(), completed.end(), [](const SoftTaskInfo& t) { return t.softId == 7201; }),
            1);
}

}  // namespace
}  // namespace cef_form_test
