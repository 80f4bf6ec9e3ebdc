// The download panel and the download dialog as a user meets them: real GTK windows on the test's X server (no
// window manager), driven by the real pointer and keyboard through the server, and checked by what X shows against
// reviewed reference images, at 100 % and 150 %. The dialog hands its links to the real download engine.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devportal/icons/icon_routes.h"
#include "downloads/download_form.h"
#include "downloads/download_item.h"
#include "downloads/download_task_form.h"
#include "downloads/testing/dialog_engine.h"
#include "downloads/testing/download_panel_fixture.h"
#include "foundation/messages/window_messages.h"
#include "kit/render/image_compare.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/clipboard.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/real_driver.h"
#include "kit/windows/screen.h"
#include "platform/fs/path_map.h"
#include "platform/process/shell_execute.h"
#include "testing/file_helpers.h"

namespace downloads_test {
namespace {

// A real driver that also aims at one row's controls (rows repeat their controls' names).
class RowDriver : public kit::test::RealDriver {
 public:
  using RealDriver::RealDriver;
  void ClickOn(ui::Control* control) {
    DeliverClick(Centre(control));
    Settle();
  }
  void DoubleClickOn(ui::Control* control) {
    DeliverDoubleClick(Centre(control));
    Settle();
  }

 private:
  static ui::CPoint Centre(ui::Control* control) {
    const ui::UiRect r = control->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

class DownloadFormsGtkTest : public DownloadPanelFixture, public ::testing::WithParamInterface<int> {
 protected:
  DownloadFormsGtkTest() : DownloadPanelFixture(GetParam()) {}

  // Before the display's threads start.
  static void SetUpTestSuite() { DialogEngine::NameInEnvironment(); }

  void SetUp() override {
    ASSERT_TRUE(display_.ok());
    DownloadPanelFixture::SetUp();
  }

  std::string Reference(const std::string& name) const { return name + "_" + std::to_string(dpiPercent_) + ".png"; }

  // X shows the window as its reference image for `name` shows it, pixel for pixel: a row's small delete button
  // missing at 100 % fails.
  void ExpectShows(kit::test::RealDriver& d, const std::string& name) const {
    d.ExpectShows(DOWNLOADS_TESTDATA "/reference", Reference(name), DOWNLOADS_TEST_OUTPUT);
  }

  // The window painted as its host paints it has every glyph of its texts.
  static void ExpectNoMissingGlyph(ui::WindowImplBase* window) {
    const ui::UiRect outer = window->GetWindowRect(true);
    kit::OffscreenCanvas canvas(outer.Width(), outer.Height(), window->GetRenderOptions());
    window->PaintWindow(canvas.Context());
    EXPECT_EQ(canvas.Context().MissingGlyphCount(), 0);
  }

  // No window manager runs: the test gives a window the user clicked the focus, as one would.
  static void FocusAsAWindowManagerWould(HWND clicked) { ui::SetForegroundWindow(clicked); }

  kit::test::RealDisplay display_;
};

TEST_P(DownloadFormsGtkTest, ThePanelAsAUserMeetsIt) {
  vztest::WriteBytes(platform::fs::ToHostPath(icons_->IconCacheFolder() + L"101.png").value_or(""),
                     devportal::IconPng("101"));
  vztest::WriteBytes(program_->ProgramHost("data/zedarov/downloadlist.dat"),
                     "\xEF\xBB\xBF" R"([{"fileName":"Setup.EXE","softId":301,"softName":"澄川输入法"},)"
                     R"({"fileName":"pack.zip","softId":302,"softName":"图片查看器"}])");
  ASSERT_TRUE(manager_->LoadDownloadList());
  AddStalledTask(101, "a.exe");
  AddStalledTask(102, "b.exe");
  AddStalledTask(103, "c.exe");
  PostProgress(102, 6, 0);
  PostProgress(103, 1, 7, L"96KB/s");
  ASSERT_TRUE(RunUntil([&] { return owner_->ProgressTexts().size() == 5; }));

  const ui::UiRect ownerRect = owner_->GetWindowRect(false);
  DownloadForm* panel = OpenPanel(ownerRect.left + 320, ownerRect.top + 50);
  RowDriver d(panel);
  // The panel asked for the focus before X had mapped it; a window manager would give it the focus once mapped.
  FocusAsAWindowManagerWould(panelHwnd_);
  // Progress for a row already on the screen: X shows the panel before the progress is posted.
  d.ExpectShowsItsPaint(DOWNLOADS_TEST_OUTPUT);
  PostProgress(101, 1, 42, L"1.5MB/S");
  ASSERT_TRUE(d.WaitUntil([&] { return owner_->PanelAnswers() == std::vector<bool>{true}; }));
  ExpectNoMissingGlyph(panel);
  ExpectShows(d, "download_panel");

  d.Click(L"download_complete");
  ASSERT_EQ(RowIds(panel), (std::vector<int>{301, 302}));
  ExpectNoMissingGlyph(panel);
  ExpectShows(d, "download_panel_completed");
  d.DoubleClickOn(Row(panel, 301));
  EXPECT_EQ(platform::TakeRecordedShellCalls(),
            (std::vector<platform::ShellCall>{{L"open", folder_ + L"Setup.EXE", L""}}));

  d.Click(L"downlaod_now");
  ASSERT_EQ(RowIds(panel), (std::vector<int>{101, 102, 103}));
  d.RightClick(L"list");
  EXPECT_TRUE(IsOpen(panelHwnd_)) << "a right click opens nothing and closes nothing";

  d.ClickOn(Row(panel, 102)->FindSubControl(L"btn_retry"));
  ASSERT_TRUE(d.WaitUntil([&] { return owner_->CountOf(WM_ZEDAROV_RETRY_DOWNLOAD) == 1 && RowIds(panel).size() == 3; }));
  EXPECT_EQ(RowIds(panel), (std::vector<int>{101, 103, 102}));
  d.ClickOn(Row(panel, 103)->FindSubControl(L"btn_del"));
  ASSERT_TRUE(d.WaitUntil([&] { return owner_->CountOf(WM_ZEDAROV_CANCEL_DOWNLOAD) == 1; }));
  EXPECT_EQ(RowIds(panel), (std::vector<int>{101, 102}));
  d.Click(L"btn_download_path");
  EXPECT_TRUE(d.WaitUntil([&] { return owner_->CountOf(WM_ZEDAROV_OPEN_DOWNLOAD_FOLDER) == 1; }));
  EXPECT_TRUE(IsOpen(panelHwnd_));

  // A click on the main window takes the focus from the panel, which closes.
  kit::test::RealDriver main(owner_);
  main.Click(L"btn_down");
  FocusAsAWindowManagerWould(ownerHwnd_);
  EXPECT_TRUE(main.WaitUntil([&] { return !IsOpen(panelHwnd_); })) << "the panel stayed open";
}

// Progress for rows on the screen and rows scrolled out of the list, texts of every length, fills that grow and
// shrink, and a row that fails: X shows the panel as it paints itself after each round.
TEST_P(DownloadFormsGtkTest, ProgressShowsOnTheScreenAsThePanelPaintsIt) {
  const std::vector<int> ids{131, 132, 133, 134, 135, 136, 137};
  // Five run at once; the last two wait for a worker.
  for (int softId : ids) AddStalledTask(softId, "setup" + std::to_string(softId) + ".exe", softId <= 135);
  const ui::UiRect ownerRect = owner_->GetWindowRect(false);
  DownloadForm* panel = OpenPanel(ownerRect.left + 320, ownerRect.top + 50);
  RowDriver d(panel);
  FocusAsAWindowManagerWould(panelHwnd_);
  d.ExpectShowsItsPaint(DOWNLOADS_TEST_OUTPUT);

  const std::wstring speeds[] = {L"1KB/s", L"1023KB/s", L"15.5MB/S", L"0KB/s", L"999MB/S"};
  std::size_t answers = 0;
  // Every other round only the speeds change: the texts alone are painted again.
  auto progressRound = [&](int round) {
    for (int softId : ids) PostProgress(softId, 1, (round / 2 * 37 + softId * 13) % 101, speeds[(round + softId) % 5]);
    answers += ids.size();
    ASSERT_TRUE(d.WaitUntil([&] { return owner_->PanelAnswers().size() == answers; }));
  };
  for (int round = 1; round <= 4; ++round) {
    progressRound(round);
    d.ExpectShowsItsPaint(DOWNLOADS_TEST_OUTPUT);
  }
  d.Wheel(L"list", -10);
  progressRound(5);
  d.ExpectShowsItsPaint(DOWNLOADS_TEST_OUTPUT);
  PostProgress(136, 6, 0);
  ++answers;
  progressRound(6);
  EXPECT_TRUE(Row(panel, 136)->FindSubControl(L"btn_retry")->IsVisible());
  d.ExpectShowsItsPaint(DOWNLOADS_TEST_OUTPUT);
}

TEST_P(DownloadFormsGtkTest, TheDialogAsAUserMeetsIt) {
  DialogEngine engine(program_->root().Host("work"));
  ASSERT_TRUE(engine.ok()) << "no download engine, or the portal did not start";
  engine.Serve("pkg/a.txt", "甲的内容");
  engine.Serve("pkg/b.txt", "乙的内容");
  auto* dialog = new CDownloadTaskForm(L"", &engine.manager());
  // Created hidden, then shown fake-modal: see the opener's note in download_task_form.h.
  const HWND hwnd = dialog->Create(ownerHwnd_, CDownloadTaskForm::kWindowText, WS_POPUP, 0);
  dialog->CenterWindow();
  dialog->ShowModalFake(ownerHwnd_);
  kit::test::RealDriver d(dialog);
  EXPECT_FALSE(ui::IsWindowEnabled(ownerHwnd_));

  pickedFolder_ = L"C:\\用户\\下载 目录";
  d.Click(L"btn_change_path");
  d.Click(L"download_url");
  d.Type(L"https://dl.example.test/澄川输入法_3.2.0.exe\nmagnet:?xt=urn:btih:ce4b0e8e5e7a02c5b5fbc0b9f6a4f8e2ee1a6d30");
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_url")->GetText(),
            L"https://dl.example.test/澄川输入法_3.2.0.exe\r\nmagnet:?xt=urn:btih:ce4b0e8e5e7a02c5b5fbc0b9f6a4f8e2ee1a6d30");
  ExpectNoMissingGlyph(dialog);
  ExpectShows(d, "download_task_links");

  d.Click(L"opt_bt");
  pickedTorrent_ = L"D:\\种子\\演示 文件.torrent";
  d.Click(L"btn_add_bt");
  ExpectNoMissingGlyph(dialog);
  ExpectShows(d, "download_task_torrent");
  d.Click(L"opt_url");

  // The links the user means, pasted over what was typed, into a folder of the user's choice.
  ui::Clipboard::Current().SetText(engine.WideUrl("/pkg/a.txt") + L"\n" + engine.WideUrl("/pkg/b.txt"));
  d.Click(L"download_url");
  d.Key('A', ui::kModifierControl);
  d.Key('V', ui::kModifierControl);
  ASSERT_TRUE(d.WaitUntil([&] {
    return d.Find<ui::RichEdit>(L"download_url")->GetText() ==
           engine.WideUrl("/pkg/a.txt") + L"\r\n" + engine.WideUrl("/pkg/b.txt");
  })) << "the paste never arrived";
  const std::string chosen = program_->root().Host("work/我的下载");
  pickedFolder_ = platform::fs::FromHostPath(chosen);
  d.Click(L"btn_change_path");
  d.Click(L"btn_ok");
  ASSERT_TRUE(d.WaitUntil([&] { return !IsOpen(hwnd); })) << "OK left the dialog open";
  EXPECT_TRUE(ui::IsWindowEnabled(ownerHwnd_)) << "the main window was not given its input back";
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(engine.RegisteredLinks(),
            (std::vector<std::wstring>{engine.WideUrl("/pkg/a.txt"), engine.WideUrl("/pkg/b.txt")}));
  ASSERT_TRUE(RunUntil([&] { return engine.FinishedCount() >= 2; }, 60)) << "the engine never finished";
  EXPECT_EQ(vztest::ReadBytes(chosen + "/a.txt"), "甲的内容");
  EXPECT_EQ(vztest::ReadBytes(chosen + "/b.txt"), "乙的内容");
}

INSTANTIATE_TEST_SUITE_P(Scales, DownloadFormsGtkTest, ::testing::Values(100, 150));

}  // namespace
}  // namespace downloads_test
