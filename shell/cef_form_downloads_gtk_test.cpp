// The download windows as the main window opens and feeds them: the download dialog for a link handed over by a
// second start or given on the command line (one at a time, links only), and the download panel under the download
// button, which follows the progress, cancel and retry messages the main window receives.
#include <gmock/gmock.h>

#include <string>

#include "downloads/download_form.h"
#include "downloads/download_item.h"
#include "downloads/download_task_form.h"
#include "downloads/download_task_mgr.h"
#include "foundation/messages/window_messages.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/rich_edit.h"
#include "platform/ipc/shared_memory.h"
#include "platform/text/text.h"
#include "shell/cef_form_test_fixture.h"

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

}  // namespace
}  // namespace cef_form_test
