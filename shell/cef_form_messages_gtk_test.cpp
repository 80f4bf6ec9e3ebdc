// What reaches the main window as messages: download progress and badges, cancel, retry and failures, the search
// box, the installed list changing, the hand-off areas, the loading picture; and its close.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "downloads/download_task_form.h"
#include "downloads/download_task_mgr.h"
#include "foundation/messages/window_messages.h"
#include "kit/ui/circle_progress.h"
#include "kit/ui/label.h"
#include "kit/ui/rich_edit.h"
#include "platform/ipc/shared_memory.h"
#include "platform/text/text.h"
#include "shell/cef_form_test_fixture.h"
#include "software/ignore_update_config.h"

namespace cef_form_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture for the form's message tests: each test starts with the form open and a driver attached,
// and ends with every download the test left removed. The download manager is a process-wide
// instance, so a stalled task would otherwise still be listed in the next test.
class MessagesTest : public CefFormTest {
 protected:
  void SetUp() override {
    CefFormTest::SetUp();
    // Wrapped so that a fatal assertion inside OpenAndDrive stops this test's setup instead of
    // letting the body run against a form that did not open.
    ASSERT_NO_FATAL_FAILURE(OpenAndDrive());
  }
  void TearDown() override {
    // Downloads are removed before the base teardown runs, while the form and its services still
    // exist.
    DownloadsGone();
    CefFormTest::TearDown();
  }
  static void DownloadsGone() {
    // Each task still in the downloading list is removed by its softid, whatever state it reached.
    for (const SoftTaskInfo& task : CDownloadTaskMgr::GetInstance().CopyDownloadingList()) {
      CDownloadTaskMgr::GetInstance().RemoveTask(task.softId);
    }
  }

  ui::Control* Control(const wchar_t* name) { return form_->FindControl(name); }
  // Answers "<no label>" when the control is missing or is not a label, so a wrong name shows up
  // as a failed comparison rather than a null dereference.
  std::wstring Text(const wchar_t* name) {
    auto* label = dynamic_cast<ui::Label*>(Control(name));
    return label ? label->GetText() : L"<no label>";
  }
  // Posts the message and then lets the driver settle, so the form has handled it before the
  // caller inspects any control.
  void Post(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    ASSERT_TRUE(kit::PostMessage(hwnd_, message, wParam, lParam));
    driver_->Settle();
  }
  void PostProgress(const std::wstring& json) {
    // The JSON travels as a heap text in wParam, the shape the progress handler reads; lParam
    // stays 0.
    ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_DOWNLOAD_PROGRESS, kit::MakeHeapText(json), 0));
    driver_->Settle();
  }
  // A download the devportal never answers, so it stays in the downloading list.
  std::string StalledTask(int soft_id) {
    // Builds the task JSON that AddTask takes. For example, 7001 gives softid 7001 and filename
    // "stalled7001.exe". The id in the file name keeps two stalled tasks from sharing a file, and
    // the stalling URL keeps the task in the downloading list.
    return R"({"softid":)" + std::to_string(soft_id) + R"(,"downurl":")" + portal_->TlsUrl("/test/stall") +
           R"(","filename":"stalled)" + std::to_string(soft_id) + R"(.exe","softname":"停住的软件"})";
  }
};

TEST_F(MessagesTest, TheDownloadBadgeShowsTheRunningCountOnTheDotItsDigitsNeed) {
  struct Case {
    int count;
    bool shown;
    std::wstring picture;
    int width;
  };
  // The cases run in order on one form, so each count overwrites the last. One digit takes the
  // small dot, 16 wide; 10 and 99 take the big dot, 30 wide. The final 0 hides the badge, and its
  // text and picture are not checked.
  const Case cases[] = {
      {1, true, L"file='./skin/images/img_red_dot.png'", 16},
      {9, true, L"file='./skin/images/img_red_dot.png'", 16},
      {10, true, L"file='./skin/images/img_red_dot_big.png'", 30},
      {99, true, L"file='./skin/images/img_red_dot_big.png'", 30},
      {0, false, L"", 0},
  };
  for (const Case& c : cases) {
    // Tags any failure inside the loop with the count being tried.
    SCOPED_TRACE(c.count);
    Post(WM_ZEDAROV_DOWNLOAD_COUNT, static_cast<WPARAM>(c.count));
    ui::Control* badge = Control(L"lbl_down_count");
    EXPECT_EQ(badge->IsVisible(), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(Text(L"lbl_down_count"), std::to_wstring(c.count));
    EXPECT_EQ(badge->GetBkImage(), c.picture);
    EXPECT_EQ(badge->GetFixedWidth(), c.width);
  }
  // A count message alone never swaps the download button for the progress circle.
  EXPECT_FALSE(Control(L"download_circleprogress")->IsVisible());
  EXPECT_TRUE(Control(L"btn_down")->IsVisible());
}

TEST_F(MessagesTest, TheUpdateBadgesShowTheCountAndOnlyTheFirstTakesTheWidth) {
  // Read before the call, so the check below shows that only the first badge is widened.
  const int second_width = Control(L"lbl_need_update_count1")->GetFixedWidth();
  // Called directly instead of through a message; 12 has two digits, so the first badge becomes 30
  // wide.
  form_->UpdateUpdateBadge(12);
  EXPECT_TRUE(Control(L"lbl_need_update_count")->IsVisible());
  EXPECT_EQ(Text(L"lbl_need_update_count"), L"12");
  EXPECT_EQ(Text(L"lbl_need_update_count1"), L"12");
  EXPECT_EQ(Control(L"lbl_need_update_count")->GetFixedWidth(), 30);
  EXPECT_EQ(Control(L"lbl_need_update_count1")->GetFixedWidth(), second_width);
  form_->UpdateUpdateBadge(0);
  EXPECT_FALSE(Control(L"lbl_need_update_count")->IsVisible());
  EXPECT_FALSE(Control(L"lbl_need_update_count1")->IsVisible());
}

TEST_F(MessagesTest, ProgressTurnsTheDownloadButtonIntoACircleWhileAnythingRuns) {
  struct Case {
    std::wstring json;
    bool circle;
    double value;
  };
  // The cases build on one another on the same form. Progress 5 with state 2 still fills the
  // circle to 100. A progress sent as the string "37" reads as 0 but keeps the circle shown.
  // States 3, 6 and 0 put the button back and clear the value to 0. A state 1 after a hiding state
  // shows the circle again.
  const Case cases[] = {
      {LR"({"filePath":"","progress":37,"softid":5,"speed":"1KB/s","state":1})", true, 37},
      {LR"({"filePath":"","progress":5,"softid":5,"speed":"","state":2})", true, 100},
      {LR"({"filePath":"","progress":50,"softid":5,"speed":"","state":4})", true, 50},
      {LR"({"progress":"37","state":1})", true, 0},
      {LR"({"filePath":"","progress":100,"softid":5,"speed":"","state":3})", false, 0},
      {LR"({"progress":42,"state":1})", true, 42},
      {LR"({"filePath":"","progress":42,"softid":5,"speed":"","state":6})", false, 0},
      {LR"({"progress":42,"state":1})", true, 42},
      {LR"({"progress":0,"state":0})", false, 0},
  };
  auto* circle = dynamic_cast<ui::CircleProgress*>(Control(L"download_circleprogress"));
  // Stops the test before the loop could dereference a missing or differently typed control.
  ASSERT_NE(circle, nullptr);
  for (const Case& c : cases) {
    // Converted to UTF-8 because the trace message is a narrow string.
    SCOPED_TRACE(platform::text::WideToUtf8(c.json));
    PostProgress(c.json);
    EXPECT_EQ(circle->IsVisible(), c.circle);
    EXPECT_EQ(Control(L"btn_down")->IsVisible(), !c.circle);
    EXPECT_EQ(circle->GetValue(), c.value);
    if (c.circle) {
      // The circle's background is only checked while the circle is shown.
      EXPECT_EQ(circle->GetBkImage(), L"./skin/images/ellipse_progress_bg.png");
    }
  }
  // The last case left the circle hidden, so a text that does not parse must leave it hidden too.
  PostProgress(L"not json");
  EXPECT_FALSE(circle->IsVisible()) << "a text that does not parse changes nothing";
}

TEST_F(MessagesTest, CancelRetryAndFailureEachResetThePagesStateOfTheSoftware) {
  // The task's URL stalls, so it stays in the downloading list through the retry and the failure
  // below.
  ASSERT_TRUE(CDownloadTaskMgr::GetInstance().AddTask(platform::text::Utf8ToWide(StalledTask(7001))));
  // Kept in the quoted form in which the refresh records hold the text sent to the page.
  const std::string reset = Quoted(R"({"progress":0,"softid":7001,"speed":"","state":0})");

  // The new task reports its own start too: the reset is one of the texts that reach the page.
  std::size_t refreshes = Records("refresh").size();
  Post(WM_ZEDAROV_RETRY_DOWNLOAD, 7001);
  // The search starts past the records counted before the retry, so an older reset cannot satisfy
  // the wait.
  ASSERT_TRUE(RunUntil([&] {
    return std::find(Records("refresh").begin() + static_cast<std::ptrdiff_t>(refreshes), Records("refresh").end(),
                     reset) != Records("refresh").end();
  }));
  ASSERT_EQ(CDownloadTaskMgr::GetInstance().CopyDownloadingList().size(), 1u) << "the task was started again";
  // Gives the restarted task's own start reports time to arrive, so that later counts are taken
  // after them.
  RunFor(300ms);

  refreshes = Records("refresh").size();
  Post(WM_ZEDAROV_DOWNLOAD_FAILED, 7001);
  // Waits until at least one more refresh record exists; the last one must be the reset.
  ASSERT_TRUE(WaitForRecord("refresh", refreshes + 1));
  EXPECT_EQ(Records("refresh").back(), reset);
  // A failure resets the page's view of the software but leaves the task in the manager.
  EXPECT_EQ(CDownloadTaskMgr::GetInstance().CopyDownloadingList().size(), 1u) << "a failure report removes nothing";

  refreshes = Records("refresh").size();
  Post(WM_ZEDAROV_CANCEL_DOWNLOAD, 7001);
  ASSERT_TRUE(WaitForRecord("refresh", refreshes + 1));
  EXPECT_EQ(Records("refresh").back(), reset);
  // A cancel resets the page and removes the task from the downloading list.
  EXPECT_THAT(CDownloadTaskMgr::GetInstance().CopyDownloadingList(), IsEmpty());

  // A retry of a task that is gone starts nothing and still resets the page.
  refreshes = Records("refresh").size();
  // The task was removed by the cancel, so this retry has nothing to restart.
  Post(WM_ZEDAROV_RETRY_DOWNLOAD, 7001);
  ASSERT_TRUE(WaitForRecord("refresh", refreshes + 1));
  EXPECT_THAT(CDownloadTaskMgr::GetInstance().CopyDownloadingList(), IsEmpty());
}

TEST_F(MessagesTest, TheSearchBoxSearchesWhatIsTypedOrTheDefaultWord) {
  // The heap text holds "word;info" with lParam 1: the part before ';' becomes the shown word and
  // the default search word, and the part after it becomes the hint label.
  ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_SET_SEARCH_TEXT, kit::MakeHeapText(L"浏览器;热门搜索"), 1));
  driver_->Settle();
  EXPECT_EQ(Text(L"lbl_search"), L"浏览器");
  EXPECT_EQ(Text(L"lbl_search_info"), L"热门搜索");
  EXPECT_EQ(form_->DefaultSearchWord(), L"浏览器");

  // Clicking the placeholder shows and focuses the real edit. Enter with nothing typed then
  // searches the default word, percent-encoded as UTF-8 in the keyword.
  driver_->Click(L"edit_search_def");
  EXPECT_TRUE(Control(L"edit_search")->IsVisible());
  EXPECT_TRUE(Control(L"edit_search")->IsFocused());
  driver_->Key(VK_RETURN);
  EXPECT_TRUE(RunUntil([&] {
    return ShownUrl() == platform::text::Utf8ToWide(portal_->TlsUrl("/chengchuanguanjia/search.jhtml?keyword=%E6%B5%8F%E8%A7%88%E5%99%A8"));
  }));

  // The space typed between the two characters reaches the URL as '+', in form encoding.
  driver_->Type(L"中 文");
  EXPECT_EQ(dynamic_cast<ui::RichEdit*>(Control(L"edit_search"))->GetText(), L"中 文");
  driver_->Key(VK_RETURN);
  EXPECT_TRUE(RunUntil([&] {
    return ShownUrl() ==
           platform::text::Utf8ToWide(portal_->TlsUrl("/chengchuanguanjia/search.jhtml?keyword=%E4%B8%AD+%E6%96%87"));
  }));
}

TEST_F(MessagesTest, ReturnOnTheUninstallPageSearchesNothing) {
  driver_->Click(L"opt_uninstall");
  const std::wstring before = ShownUrl();
  driver_->Key(VK_RETURN);
  // Gives a search the time it would need to change the page; the URL must still be the one shown
  // before Enter.
  RunFor(500ms);
  EXPECT_EQ(ShownUrl(), before);
}

TEST_F(MessagesTest, AWordFromARowFillsTheBoxWithoutOpeningTheSearchListAgain) {
  const std::wstring word = L"压缩软件";
  // The text is passed by address, which only works because the send returns after the form has
  // handled it. An lParam of 0 marks a word coming from a row, and the send answers 1.
  EXPECT_EQ(kit::SendMessage(hwnd_, WM_ZEDAROV_SET_SEARCH_TEXT, reinterpret_cast<WPARAM>(&word), 0), 1);
  auto* edit = dynamic_cast<ui::RichEdit*>(Control(L"edit_search"));
  EXPECT_EQ(edit->GetText(), word);
  EXPECT_TRUE(edit->IsVisible());
  // The placeholder is hidden and the edit shown with the word. An empty data id means the text
  // change cleared the row's mark.
  EXPECT_EQ(edit->GetDataID(), L"") << "the text change took the row's mark";
  EXPECT_FALSE(Control(L"edit_search_def")->IsVisible());
}

TEST_F(MessagesTest, AChangedInstalledListReloadsThePortalRootWithoutTheLoadingPicture) {
  const std::size_t loads = Records("loaded").size();
  // Broadcast as another process would send it, with lParam 1. The root page reloads, shown as one
  // more "loaded" record.
  ASSERT_TRUE(kit::PostMessage(HWND_BROADCAST, WM_ZEDAROV_INSTALLED_CHANGED, 0, 1));
  ASSERT_TRUE(WaitForRecord("loaded", loads + 1)) << "the root was loaded again";
  // The skip flag is spent by that reload, and the loading picture never appeared.
  EXPECT_FALSE(form_->SkipsNextLoading());
  EXPECT_FALSE(Control(L"vbox_loading")->IsVisible());

  const std::size_t game_loads = Records("loaded").size();
  driver_->Click(L"opt_game");
  ASSERT_TRUE(WaitForRecord("loaded", game_loads + 1));
  ASSERT_TRUE(kit::PostMessage(HWND_BROADCAST, WM_ZEDAROV_INSTALLED_CHANGED, 0, 1));
  // 700ms gives the game page time to reload if it were going to; the count must stay where the
  // click left it.
  RunFor(700ms);
  EXPECT_EQ(Records("loaded").size(), game_loads + 1) << "other pages are left alone";
}

// The machine's one program, as Wine writes its Uninstall key.
void WriteWeChatVersion(const std::string& windows_root, const std::string& version) {
  // Truncates and rewrites the whole registry file, so after each call the only installed program
  // is the one at the given version. The display name is written in \x escapes, as in the registry
  // file format.
  std::ofstream(windows_root + "/system.reg", std::ios::binary | std::ios::trunc)
      << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
      << "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\WeChat] 1797422671\n"
      << "\"DisplayName\"=\"\\x5fae\\x4fe1\"\n\"DisplayVersion\"=\"" << version << "\"\n"
      << "\"UninstallString\"=\"C:\\\\WeChat\\\\uninst.exe\"\n\n";
}

// The update page shows the list the page function gave it when it loaded. An upgrade that changes the list shows
// the page again, so it no longer offers what was just installed; a scan that changes nothing leaves it alone.
TEST_F(MessagesTest, AnUpgradeShowsTheUpdatePageAgainWithoutWhatItInstalled) {
  // With the older version installed, the update list is expected to offer softid 1001.
  WriteWeChatVersion(program_->WindowsRootHost(), "3.0");
  std::size_t loads = Records("loaded").size();
  // The scan tells the windows, and the portal root shown reloads.
  nbase::ThreadManager::PostTask(MISC_THREAD_ID, [] { CefForm::LoadUpdateList(); });
  ASSERT_TRUE(WaitForRecord("loaded", loads + 1));
  loads = Records("loaded").size();
  driver_->Click(L"opt_update");
  ASSERT_TRUE(WaitForRecord("loaded", loads + 1));
  // Calls the page function directly, the way the update page does when it loads.
  ASSERT_THAT(Call("getupdatelist", "{}"), ::testing::HasSubstr("\"softid\":1001"));

  loads = Records("loaded").size();
  ASSERT_TRUE(kit::PostMessage(HWND_BROADCAST, WM_ZEDAROV_INSTALLED_CHANGED, 0, 1));
  // Same registry, same list: after 700ms no reload may have happened.
  RunFor(700ms);
  EXPECT_EQ(Records("loaded").size(), loads) << "an unchanged list leaves the page alone";

  // The upgrade's installer has run: the download reports the program installed.
  WriteWeChatVersion(program_->WindowsRootHost(), "3.9.12.17");
  // State 3 for softid 1001 with the newer registry triggers a rescan. The list now differs from
  // the one the page was given, so the upgrade page loads again.
  PostProgress(LR"({"filePath":"","progress":0,"softid":1001,"speed":"","state":3})");
  ASSERT_TRUE(WaitForRecord("loaded", loads + 1)) << "the update page still offers the installed version";
  EXPECT_EQ(Records("loaded").back(), Quoted(portal_->TlsUrl("/chengchuanguanjia/upgrade.html")));
  EXPECT_THAT(Call("getupdatelist", "{}"), ::testing::Not(::testing::HasSubstr("\"softid\":1001")));
  EXPECT_FALSE(Control(L"vbox_loading")->IsVisible());
}

// Each reading pairs the frame number taken before a tick with the picture that tick shows. The
// map keeps the first picture per frame and checks later ones match. Ten readings over a cycle of
// nine see every frame at least once, so frames 1, 2 and 9 are present below.
TEST_F(MessagesTest, TheLoadingPictureStepsThroughItsNineFramesAndStartsAgain) {
  // The first page's load may have shown some frames already (a slow load): the steps go on from where it stopped.
  std::vector<int> frames;
  std::map<int, std::wstring> source_of_frame;
  for (int i = 0; i < 10; ++i) {
    frames.push_back(form_->LoadingFrame());
    form_->OnTimer(CefForm::kLoadingTimer);
    const std::wstring source = Control(L"lbl_loading")->GetBkImage();
    const auto [shown, first_time] = source_of_frame.emplace(frames.back(), source);
    EXPECT_TRUE(first_time || shown->second == source) << "frame " << frames.back() << " shown the same each time";
  }
  // Each tick advances by one and wraps after nine. For example, 9 gives 9 % 9 + 1 = 1, and 4
  // gives 5.
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i - 1] % 9 + 1) << i;
  const std::wstring prefix = L"file='./skin/images/img_loading.png' sourcescale='true' source='";
  // Frame n shows the strip from x = (n-1)*230 to n*230. Frame 1 is 0 to 230, frame 2 is 230 to
  // 460, and frame 9 is 1840 to 2070, all 280 high.
  EXPECT_EQ(source_of_frame[1], prefix + L"0,0,230,280'");
  EXPECT_EQ(source_of_frame[2], prefix + L"230,0,460,280'");
  EXPECT_EQ(source_of_frame[9], prefix + L"1840,0,2070,280'");
}

TEST_F(MessagesTest, HandOffAreasAreTakenAndEmptied) {
  platform::ipc::SharedMemory url;
  ASSERT_TRUE(url.Create(L"UrlSharedMemory"));
  url.WriteText("\"https://dl.example/setup.exe\"");
  // Code 1 takes the URL area: the send answers 0 and the area is left empty.
  EXPECT_EQ(kit::SendMessage(hwnd_, WM_ZEDAROV_SHARED_MEMORY, 1, 0), 0);
  EXPECT_TRUE(url.IsEmpty());
  // The link opened the download dialog, on the screen as it paints itself.
  ASSERT_NE(CDownloadTaskForm::Find(), nullptr);
  kit::test::RealDriver dialog(CDownloadTaskForm::Find());
  // The quotes written around the link are gone in the dialog's field.
  EXPECT_EQ(dialog.Find<ui::RichEdit>(L"download_url")->GetText(), L"https://dl.example/setup.exe");

  platform::ipc::SharedMemory gid;
  ASSERT_TRUE(gid.Create(L"GidSharedMemory"));
  gid.WriteText("2fb9a1c3d4e5f607 1 /nowhere");
  kit::SendMessage(hwnd_, WM_ZEDAROV_SHARED_MEMORY, 2, 0);
  // Code 2 is emptied asynchronously, so the test polls instead of checking right after the send.
  EXPECT_TRUE(RunUntil([&] { return gid.IsEmpty(); })) << "the engine's completion takes it on the background thread";
  // A code with no area is sent with no expectation; the test passes as long as the send returns.
  kit::SendMessage(hwnd_, WM_ZEDAROV_SHARED_MEMORY, 7, 0);
}

TEST_F(MessagesTest, TheDownloadFolderOpensOnlyWhenItExists) {
  std::wstring folder;
  ASSERT_TRUE(CDownloadTaskMgr::GetDefaultDownloadDir(folder));
  Post(WM_ZEDAROV_OPEN_DOWNLOAD_FOLDER, 0);
  // Exactly one shell call is recorded: "open" on the default download folder, with no parameters.
  EXPECT_EQ(platform::TakeRecordedShellCalls(), (std::vector<platform::ShellCall>{{L"open", folder, L""}}));
}

class CloseTest : public MessagesTest {
 protected:
  // True once no window object is attached to the handle any more.
  bool Closed() { return !ui::WindowImplBase::FromHandle(hwnd_); }
};

TEST_F(CloseTest, TheCloseButtonSavesTheListsReportsAndEndsTheLoopOnceTheBrowserIsGone) {
  // The list is the process's: aim it at this test's program folder.
  CIgnoreUpdateConfig::GetInstance().InitPath();
  CIgnoreUpdateConfig::GetInstance().SetIgnore(L"2001", L"1.0", 0);
  devportal::ClearClientServiceCalls();
  // With no downloads running, the close asks nothing and goes straight to saving and closing.
  driver_->Click(L"btn_close");
  EXPECT_TRUE(kit::test::MessageBoxCalls().empty()) << "nothing to ask without downloads";
  // quits_ of exactly 1 means the message loop was ended once, after the window was gone.
  ASSERT_TRUE(RunUntil([&] { return Closed() && quits_ == 1; }));
  EXPECT_TRUE(std::filesystem::exists(program_->ProgramHost("data/zedarov/downloadlist.dat")));
  EXPECT_TRUE(std::filesystem::exists(program_->ProgramHost("data/zedarov/userignorelist.dat")));
  // The usage event is expected among those recorded since the clear above.
  EXPECT_THAT(UsageEvents(), ::testing::Contains("4/34")) << "the close was reported before the window went";
  // Takes the entry back out of the process-wide list so later tests do not see it.
  CIgnoreUpdateConfig::GetInstance().RemoveIgnore(L"2001");
}

TEST_F(CloseTest, ClosingWithDownloadsRunningAsksAndKeepsThemUnlessTheUserAgrees) {
  ASSERT_TRUE(CDownloadTaskMgr::GetInstance().AddTask(platform::text::Utf8ToWide(StalledTask(7002))));
  box_answer_ = IDNO;
  driver_->Click(L"btn_close");
  const std::vector<kit::test::DialogCall> asked = kit::test::MessageBoxCalls();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, L"有下载任务待完成，退出后无法继续下载！");
  EXPECT_EQ(asked[0].caption, L"提示");
  EXPECT_EQ(asked[0].flags, MB_YESNO | MB_ICONQUESTION);
  // Gives a close the time to happen if the No answer had been ignored.
  RunFor(300ms);
  EXPECT_FALSE(Closed());
  EXPECT_EQ(CDownloadTaskMgr::GetInstance().CopyDownloadingList().size(), 1u);

  // The same button with Yes closes the window and removes the running task.
  box_answer_ = IDYES;
  driver_->Click(L"btn_close");
  ASSERT_TRUE(RunUntil([&] { return Closed(); }));
  EXPECT_THAT(CDownloadTaskMgr::GetInstance().CopyDownloadingList(), IsEmpty());
}

TEST_F(CloseTest, AClosedWindowIgnoresTheDownloadDialogItsCommandLineAskedFor) {
  // The driver is dropped before the window it drives is destroyed.
  driver_.reset();
  kit::DestroyWindow(hwnd_);
  RunFor(200ms);
  StopServices();
  // Reopened with a download URL on its command line, which schedules the download dialog after
  // kDownloadDialogDelayMs.
  ASSERT_NO_FATAL_FAILURE(Open(L"https://dl.example/late.exe"));
  const HWND first = hwnd_;
  kit::DestroyWindow(first);
  // Waits past the delay with 500ms of margin, so the scheduled opening fires after the window is
  // destroyed.
  RunFor(std::chrono::milliseconds(CefForm::kDownloadDialogDelayMs + 500));
  SUCCEED() << "the delayed opening found no window and did nothing";
}

// The search box on the demo portal, as a user meets it: what is typed, with Enter or the magnifier, shows the
// portal's results page, whose cards and footer ask the program through the bridge as every page's do.
class DemoSearchTest : public CefFormTest {
 protected:
  // portal_root_ is set before the base suite setup, which serves the portal, so this suite serves
  // the demo root. It is cleared after teardown so other suites do not inherit it.
  static void SetUpTestSuite() {
    portal_root_ = std::filesystem::path(VZ_SOURCE_DIR) / "devportal" / "demo-root";
    CefFormTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    CefFormTest::TearDownTestSuite();
    portal_root_.clear();
  }
  // What the results page shows: "<title>|<softids of the cards>|<footer's bridge answer>|<empty note shown>".
  std::string Results() {
    // Counted first so that only a record made by this script answers.
    const std::size_t before = Records("results").size();
    // The script joins title, card ids, footer text and empty-note state with '|' and sends them
    // back through the bridge's record call. An example result is "“msi”的搜索结果|2103|接口版本 8|false".
    RunScript(
        "(function () { function text(s) { var e = document.querySelector(s); return e ? e.textContent : ''; }"
        " var cards = Array.prototype.map.call(document.querySelectorAll('#search-cards .card'),"
        " function (c) { return c.getAttribute('data-softid'); }).join(',');"
        " var empty = document.getElementById('search-empty');"
        " var value = [text('#search-title'), cards, text('.interface'), !!empty && !empty.hidden].join('|');"
        " window.external.CallRequest({fnName: 'record', params: JSON.stringify({tag: 'results', value: value})});"
        " })();");
    if (!RunUntil([&] { return Records("results").size() > before; }, 5s)) return "<no answer>";
    // The record holds a JSON string. Anything else yields "<bad record>", and no record within 5s
    // yields "<no answer>".
    CefRefPtr<CefValue> value = CefParseJSON(CefString(Records("results").back()), JSON_PARSER_RFC);
    return value && value->GetType() == VTYPE_STRING ? value->GetString().ToString() : "<bad record>";
  }
  // Once the browser shows `path`: what its page shows when it has heard the program (or after ten seconds).
  std::string ResultsOf(const std::string& path) {
    if (!RunUntil([&] { return ShownUrl() == Url(path) && Idle(); })) return "<not shown>";
    std::string seen = Results();
    // Polls up to 50 times at 200ms, about ten seconds, until the footer shows the interface
    // version, which is the page's answer from the program.
    for (int i = 0; i < 50 && seen.find("接口版本") == std::string::npos; ++i) {
      RunFor(200ms);
      seen = Results();
    }
    return seen;
  }
};

TEST_F(DemoSearchTest, EnterAndTheMagnifierShowTheResultsPageWhoseCardsAskTheProgram) {
  ASSERT_NO_FATAL_FAILURE(Show(L""));
  driver_ = std::make_unique<kit::test::RealDriver>(form_);
  ASSERT_TRUE(RunUntil([&] { return Idle(); }));

  driver_->Click(L"edit_search_def");
  driver_->Type(L"演示");
  driver_->Key(VK_RETURN);
  EXPECT_EQ(ResultsOf("/chengchuanguanjia/search.jhtml?keyword=%E6%BC%94%E7%A4%BA"),
            "“演示”的搜索结果|2101,2102,2103,2104|接口版本 8|false");

  driver_->Click(L"edit_search");
  // Ctrl+A selects the previous word so the typed text replaces it.
  driver_->Key('A', ui::kModifierControl);
  driver_->Type(L"msi");
  driver_->Click(L"btn_search");
  EXPECT_EQ(ResultsOf("/chengchuanguanjia/search.jhtml?keyword=msi"),
            "“msi”的搜索结果|2103|接口版本 8|false");

  driver_->Click(L"edit_search");
  driver_->Key('A', ui::kModifierControl);
  driver_->Type(L"没有的软件");
  driver_->Key(VK_RETURN);
  // A word with no matches gives no card ids and shows the empty note.
  EXPECT_EQ(ResultsOf("/chengchuanguanjia/search.jhtml?keyword=%E6%B2%A1%E6%9C%89%E7%9A%84%E8%BD%AF%E4%BB%B6"),
            "“没有的软件”的搜索结果||接口版本 8|true");
}

}  // namespace
}  // namespace cef_form_test
