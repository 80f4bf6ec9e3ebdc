// The download panel and the download dialog as a user meets them: real GTK windows on the test's X server (no
// window manager), driven by the real pointer and keyboard through the server, and checked by what X shows against
// reviewed reference images, at 100 % and 150 %. The dialog hands its links to the real download engine.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devportal/icons/icon_routes.h"
#include "downloads/download_form.h"
#include "downloads/download_item.h"
#include "downloads/download_task_form.h"
#include "downloads/download_task_mgr.h"
#include "downloads/engine_link_handover.h"
#include "downloads/testing/dialog_engine.h"
#include "downloads/testing/download_panel_fixture.h"
#include "foundation/messages/window_messages.h"
#include "kit/render/image_compare.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/ui/clipboard.h"
#include "kit/ui/label.h"
#include "kit/ui/rich_edit.h"
#include "kit/windows/real_driver.h"
#include "kit/windows/screen.h"
#include "platform/fs/path_map.h"
#include "platform/process/process.h"
#include "platform/process/shell_execute.h"
#include "testing/file_helpers.h"

namespace downloads_test {
namespace {

using namespace std::chrono_literals;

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
  void PressOn(ui::Control* control) {
    DeliverPress(Centre(control));
    Settle();
  }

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

  // The panel opened under the owner's download button, with the focus, once X shows what it paints.
  DownloadForm* OpenPanelOnTheScreen() {
    const ui::UiRect ownerRect = owner_->GetWindowRect(false);
    DownloadForm* panel = OpenPanel(ownerRect.left + 320, ownerRect.top + 50);
    RowDriver d(panel);
    // The panel asked for the focus before X had mapped it; a window manager would give it the focus once mapped.
    FocusAsAWindowManagerWould(panelHwnd_);
    d.ExpectShowsItsPaint(DOWNLOADS_TEST_OUTPUT);
    return panel;
  }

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

  // Progress for a row already on the screen: X shows the panel before the progress is posted.
  DownloadForm* panel = OpenPanelOnTheScreen();
  RowDriver d(panel);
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
  // Created hidden, then shown fake-modal, as the main window opens it.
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

// A task above finishes while the user holds 删除 down on a row: its row goes and the rows move up under the still
// pointer, and the release deletes the row that was pressed, not the one the pointer is over by then.
TEST_P(DownloadFormsGtkTest, ADeleteActsOnTheRowPressedWhileARowAboveGoes) {
  for (int softId : {401, 402, 403}) AddStalledTask(softId, std::to_string(softId) + ".exe");
  ASSERT_TRUE(RunUntil([&] { return owner_->ProgressTexts().size() == 3; }));
  DownloadForm* panel = OpenPanelOnTheScreen();
  RowDriver d(panel);
  const ui::CPoint pressed = RowDriver::Centre(Row(panel, 402)->FindSubControl(L"btn_del"));
  d.PressOn(Row(panel, 402)->FindSubControl(L"btn_del"));
  PostProgress(401, 3, 0);
  ASSERT_TRUE(d.WaitUntil([&] { return RowIds(panel) == std::vector<int>{402, 403}; }));
  d.ExpectShowsItsPaint(DOWNLOADS_TEST_OUTPUT);
  ASSERT_EQ(panel->FindControlAt(pressed), Row(panel, 403)->FindSubControl(L"btn_del"))
      << "the next row's delete button lies under the pointer now";
  d.Release();
  ASSERT_TRUE(d.WaitUntil([&] { return owner_->CountOf(WM_ZEDAROV_CANCEL_DOWNLOAD) == 1; }))
      << "the release deleted nothing";
  std::vector<WPARAM> cancelled;
  for (const auto& [message, wParam] : owner_->Heard()) {
    if (message == WM_ZEDAROV_CANCEL_DOWNLOAD) cancelled.push_back(wParam);
  }
  EXPECT_EQ(cancelled, std::vector<WPARAM>{402});
  EXPECT_EQ(RowIds(panel), std::vector<int>{403});
}

INSTANTIATE_TEST_SUITE_P(Scales, DownloadFormsGtkTest, ::testing::Values(100, 150));

// The real engine stopped (SIGSTOP) while the dialog hands links to it, then let go on (SIGCONT); resumed by the
// end of the test whatever happens.
class StoppedEngine {
 public:
  explicit StoppedEngine(int pid) : pid_(pid) { Signal(L"-STOP"); }
  ~StoppedEngine() { Resume(); }
  StoppedEngine(const StoppedEngine&) = delete;
  StoppedEngine& operator=(const StoppedEngine&) = delete;
  void Resume() {
    if (stopped_) Signal(L"-CONT");
    stopped_ = false;
  }

 private:
  void Signal(const wchar_t* signal) {
    platform::Process kill = platform::Process::StartHost("/bin/kill", {signal, std::to_wstring(pid_)});
    ASSERT_TRUE(kill.IsValid());
    kill.Wait(10000);
  }
  int pid_;
  bool stopped_ = true;
};

class StoppedEngineDialogTest : public DownloadPanelFixture {
 protected:
  // Before the display's threads start.
  static void SetUpTestSuite() { DialogEngine::NameInEnvironment(); }

  void SetUp() override {
    ASSERT_TRUE(display_.ok());
    DownloadPanelFixture::SetUp();
    engine_ = std::make_unique<DialogEngine>(program_->root().Host("work"));
    ASSERT_TRUE(engine_->ok()) << "no download engine, or the portal did not start";
    // Calls to the engine give up soon here (each is short in the program too), so a stopped engine shows quickly.
    engine_->MakeManager(DialogEngine::kEngine, service::WebApiTimeouts{1, 3});
    ASSERT_TRUE(engine_->manager().LaunchEngine());
    ASSERT_TRUE(engine_->manager().Engine().WaitUntilAnswering());
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
      engine_->Serve(std::string("pkg/") + name + ".txt", std::string("内容 ") + name);
      links_.push_back(engine_->WideUrl(std::string("/pkg/") + name + ".txt"));
    }
  }
  void TearDown() override {
    // A dialog closed during a hand-over leaves its thread to finish a call to this test's manager.
    EXPECT_TRUE(RunUntil([] { return EngineLinkHandover::RunningThreads() == 0; }));
    engine_.reset();
    DownloadPanelFixture::TearDown();
  }

  // A dialog opened fake-modal over the main window, the links pasted into it as a user pastes them.
  CDownloadTaskForm* OpenWithLinks(const std::vector<std::wstring>& links) {
    auto* dialog = new CDownloadTaskForm(L"", &engine_->manager());
    hwnd_ = dialog->Create(ownerHwnd_, CDownloadTaskForm::kWindowText, WS_POPUP, 0);
    dialog->CenterWindow();
    dialog->ShowModalFake(ownerHwnd_);
    driver_ = std::make_unique<kit::test::RealDriver>(dialog);
    std::wstring text;
    for (const std::wstring& link : links) text += link + L"\n";
    ui::Clipboard::Current().SetText(text);
    driver_->Click(L"download_url");
    driver_->Key('V', ui::kModifierControl);
    auto* edit = dynamic_cast<ui::RichEdit*>(dialog->FindControl(L"download_url"));
    EXPECT_TRUE(edit && driver_->WaitUntil([&] { return !edit->GetText().empty(); }));
    return dialog;
  }
  // The dialog's status line says the engine does not answer, and X shows it so.
  bool SaysTheEngineIsSilent(CDownloadTaskForm* dialog) {
    auto* status = dynamic_cast<ui::Label*>(dialog->FindControl(L"lb_status"));
    const bool said =
        status && driver_->WaitUntil([&] { return status->GetText() == L"下载引擎没有响应，正在等待……"; }, 30s);
    if (said) driver_->ExpectShowsItsPaint(DOWNLOADS_TEST_OUTPUT);
    return said;
  }
  std::string Downloaded(const char* name) const {
    std::wstring folder;
    CDownloadTaskMgr::GetDefaultDownloadDir(folder);
    const std::string host = platform::fs::ToHostPath(folder).value_or("");
    return vztest::ReadBytes(host + name + ".txt").value_or("");
  }

  kit::test::RealDisplay display_;
  std::unique_ptr<DialogEngine> engine_;
  std::vector<std::wstring> links_;
  std::unique_ptr<kit::test::RealDriver> driver_;
  HWND hwnd_ = nullptr;
};

// Cancel acts at once while the engine is stopped, no message comes after the dialog, and no link after the one
// being handed over reaches the engine; that one, taken once the engine goes on, is downloaded.
TEST_F(StoppedEngineDialogTest, CancelActsAtOnceWhileTheEngineIsStopped) {
  StoppedEngine stopped(engine_->manager().FindEngineProcess());
  CDownloadTaskForm* dialog = OpenWithLinks(links_);
  driver_->Click(L"btn_ok");
  ASSERT_TRUE(SaysTheEngineIsSilent(dialog));
  const auto clicked = std::chrono::steady_clock::now();
  driver_->Click(L"btn_cancel");
  ASSERT_TRUE(RunUntil([&] { return !IsOpen(hwnd_); }, 10)) << "cancel waited for the engine";
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, 10s);
  EXPECT_TRUE(ui::IsWindowEnabled(ownerHwnd_));
  ASSERT_TRUE(RunUntil([] { return EngineLinkHandover::RunningThreads() == 0; }));
  EXPECT_TRUE(TakeMessages().empty()) << "a message came after the dialog had gone";
  EXPECT_EQ(engine_->RegisteredLinks(), std::vector<std::wstring>{links_.front()});

  stopped.Resume();
  ASSERT_TRUE(RunUntil([&] { return engine_->FinishedCount() == 1; }, 60)) << "the link being handed over was lost";
  EXPECT_EQ(Downloaded("a"), "内容 a");
  EXPECT_EQ(engine_->manager().GidMap().size(), 1u) << "the engine's download is not followed";
}

// The engine goes on after a stop: the dialog reports what it really took (all of it), and closes.
TEST_F(StoppedEngineDialogTest, WhatTheEngineTakesLateIsReportedAsTaken) {
  const std::vector<std::wstring> links(links_.begin(), links_.begin() + 3);
  StoppedEngine stopped(engine_->manager().FindEngineProcess());
  CDownloadTaskForm* dialog = OpenWithLinks(links);
  driver_->Click(L"btn_ok");
  ASSERT_TRUE(SaysTheEngineIsSilent(dialog));
  // Past the calls' time-outs: the first link went unanswered.
  RunUntil([] { return false; }, 4);
  stopped.Resume();
  ASSERT_TRUE(RunUntil([&] { return !IsOpen(hwnd_); }, 60)) << "the dialog did not close";
  EXPECT_TRUE(TakeMessages().empty()) << "links the engine took were reported as refused";
  EXPECT_EQ(engine_->RegisteredLinks(), links);
  EXPECT_EQ(engine_->manager().GidMap().size(), 3u);
  ASSERT_TRUE(RunUntil([&] { return engine_->FinishedCount() == 3; }, 60));
  EXPECT_EQ(Downloaded("a") + Downloaded("b") + Downloaded("c"), "内容 a内容 b内容 c");
}

}  // namespace
}  // namespace downloads_test
