// The page functions as a catalogue page calls them: real calls from a portal page in the main window's browser,
// answered by the real managers, with parameter texts of every shape.
#include <gmock/gmock.h>

#include <fstream>

#include "downloads/download_task_mgr.h"
#include "foundation/messages/window_messages.h"
#include "kit/ui/label.h"
#include "kit/windows/loop_stall_probe.h"
#include "kit/windows/windows_manager.h"
#include "platform/text/text.h"
#include "shell/cef_form_test_fixture.h"
#include "software/ignore_update_config.h"

namespace cef_form_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PageFunctionsTest : public CefFormTest {
 protected:
  void SetUp() override {
    CefFormTest::SetUp();
    // ASSERT_NO_FATAL_FAILURE ends SetUp and fails the test when Open fails an assertion, so no
    // test body runs against a window that never opened.
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  // What the client service heard as page reports (type 9), their details decoded.
  static std::vector<std::string> PageReports() {
    std::vector<std::string> details;
    // Walks the client service's recorded calls in their recorded order and keeps only report-log
    // calls whose etid is "9". The etid and detail members are read with at(), so each report-log
    // call is expected to carry etid, and each matching one detail. The detail is percent-decoded
    // so tests compare plain text.
    for (const devportal::ClientServiceCall& call : devportal::ClientServiceCalls()) {
      if (call.path == "zqrclient/reportlog" && call.params.at("etid") == "9") {
        details.push_back(service::testing::PercentDecode(call.params.at("detail")));
      }
    }
    return details;
  }
};

// Each function answers every shape of parameter text as a page gets it; no shape fails a call, and the functions
// that give no answer give none whatever they are sent.
TEST_F(PageFunctionsTest, AnswerEveryShapeOfParameters) {
  struct Case {
    std::string name;
    std::string params;
    std::string answer;
  };
  // 1 << 20 gives 1048576 'x' characters of text that is not JSON, to show that GetInterfaceVer
  // answers the same whatever size its text is.
  const std::string huge(1 << 20, 'x');
  // Each case gives the function, its exact parameter text and its exact answer. kNoAnswer marks a
  // function that gives none, while "" is an answer of empty text. For example, runapp answers ""
  // only for the lowercase "feedbk.exe", and checksoftinstall hands its parameter text back
  // unchanged.
  const Case cases[] = {
      {"GetInterfaceVer", "{}", R"({"ver":8})"},
      {"GetInterfaceVer", "not json at all", R"({"ver":8})"},
      {"GetInterfaceVer", huge, R"({"ver":8})"},
      {"selecttab", R"({"id":7})", R"({"result":true})"},
      {"selecttab", R"({"id":10})", R"({"result":true})"},
      {"selecttab", R"({"id":-1,"url":5})", R"({"result":true})"},
      {"selecttab", "[6]", R"({"result":true})"},
      {"cancelinstall", R"({"softid":"77"})", R"({"result":true})"},
      {"cancelinstall", "", R"({"result":true})"},
      {"report", R"({"data":"x"})", kNoAnswer},
      {"report", R"({"name":null,"data":"x"})", kNoAnswer},
      {"report", R"({"name":"n","data":null})", kNoAnswer},
      {"report", "[]", kNoAnswer},
      {"report", "{", kNoAnswer},
      {"report", R"({"name":"n","data":5})", "true"},
      {"runapp", R"({"name":"feedbk.exe"})", ""},
      {"runapp", R"({"name":"FEEDBK.EXE"})", kNoAnswer},
      {"runapp", R"({"name":""})", kNoAnswer},
      {"runapp", R"({"name":["feedbk.exe"]})", kNoAnswer},
      {"swiper", R"({"images":"{\"src\":[]}","index":0})", kNoAnswer},
      {"swiper", "garbage", kNoAnswer},
      {"openurl", "{}", "true"},
      {"openurl", R"({"url":"file:///etc/passwd"})", "true"},
      {"feedbacktype", R"({"type":0,"problemtype":0})", R"({"result":true})"},
      {"feedbacktype", R"({"type":"1","problemtype":1.5})", R"({"result":true})"},
      {"SetIgnoreSoft", R"({"softList":[]})", R"({"result":false})"},
      {"SetIgnoreSoft", "", R"({"result":false})"},
      {"SetIgnoreSoft", "{", R"({"result":false})"},
      {"SetIgnoreSoft", R"({"softList":[{"softid":12,"version":"1.0"}]})", R"({"result":false})"},
      {"DeleteIgnoreSoft", R"({"softList":[{"softid":"999"}]})", R"({"result":true})"},
      {"DeleteIgnoreSoft", "garbage", R"({"result":true})"},
      {"GetAutoUpdateList", "{}", ""},
      {"GetSoftState", R"({"softid":424242})", kNoAnswer},
      {"GetSoftState", "garbage", kNoAnswer},
      {"DownloadFile", "not json", R"({"result":false})"},
      {"DownloadFile", R"({"softid":1,"downurl":"https://127.0.0.1:1/a.exe"})", R"({"result":false})"},
      {"DownloadFile", R"({"softid":1,"downurl":"https://127.0.0.1:1/a.exe","filename":"../a.exe"})",
       R"({"result":false})"},
      {"DownloadFile", R"({"softid":1,"filename":"a.exe"})", R"({"result":false})"},
      {"checksoftinstall", "garbage", "garbage"},
  };
  // The message shows only the first 80 characters of the parameters, so a failure of the huge
  // case does not flood the log.
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.name, c.params), c.answer) << c.name << " " << c.params.substr(0, 80);
  }
}

TEST_F(PageFunctionsTest, ReportSendsThePageTextAsAUsageEventAndOnlyWithBothMembers) {
  // Clearing the recorded calls leaves PageReports with only what this test sends.
  devportal::ClearClientServiceCalls();
  // The data holds '=' and '&'. The expected report below carries them as '#' and '*', while the
  // escaped quote and backslash stay as sent.
  EXPECT_EQ(Call("report", R"({"name":"n","data":"a=b&c\"d\\e"})"), "true");
  EXPECT_EQ(Call("report", R"({"data":"never"})"), kNoAnswer);
  // Waits for the first report and then runs 300 ms more. A report sent for the call without
  // "name" would then have time to arrive and make the list longer than one.
  ASSERT_TRUE(RunUntil([] { return !PageReports().empty(); }));
  RunFor(300ms);
  // Only the data member travels, wrapped as {"data":...}. The name "n" is not part of the detail.
  EXPECT_THAT(PageReports(), ElementsAre(R"({"data":"a#b*c\"d\\e"})"));
}

TEST_F(PageFunctionsTest, OpenUrlHandsOnlyWebAddressesToTheShell) {
  // Every address answers "true", whatever its scheme. Only the two http and https ones, in either
  // letter case, reach the shell below. The file, drive-path and javascript ones are dropped
  // without a word to the page.
  for (const char* params : {R"({"url":"https://example.test/a?b=1"})", R"({"url":"HTTP://example.test/"})",
                             R"({"url":"file:///etc/passwd"})", R"({"url":"C:\\windows\\notepad.exe"})",
                             R"x({"url":"javascript:alert(1)"})x"}) {
    EXPECT_EQ(Call("openurl", params), "true");
  }
  // The whole vector is compared, so these two calls must be the only ones, in call order, each
  // with the verb "open" and no parameters.
  EXPECT_EQ(platform::TakeRecordedShellCalls(),
            (std::vector<platform::ShellCall>{{L"open", L"https://example.test/a?b=1", L""},
                                              {L"open", L"HTTP://example.test/", L""}}));
}

TEST_F(PageFunctionsTest, RunAppStartsOnlyAnExistingProgramAndOpensFeedbackForItsOwnName) {
  // The file named tool.exe is written into the program folder so the program exists on disk. Its
  // two bytes only need to be there.
  const std::string program = program_->ProgramHost("tool.exe");
  std::ofstream(program) << "MZ";
  devportal::ClearClientServiceCalls();
  // The name is that file's full path, built from ProgramFolder, so this is the program launched
  // below. The call itself gives no answer.
  EXPECT_EQ(Call("runapp", "{\"name\":" + Quoted(platform::text::WideToUtf8(program_->ProgramFolder()) +
                                                  "tool.exe") + "}"),
            kNoAnswer);
  // Neither a missing path nor a web address starts anything, as the single recorded shell call
  // below shows.
  EXPECT_EQ(Call("runapp", R"({"name":"C:\\nowhere\\missing.exe"})"), kNoAnswer);
  EXPECT_EQ(Call("runapp", R"({"name":"https://example.test/x.exe"})"), kNoAnswer);
  // The bare feedback name answers empty text and never reaches the shell. Instead it leads to the
  // usage event checked at the end.
  EXPECT_EQ(Call("runapp", R"({"name":"feedbk.exe"})"), "");
  EXPECT_EQ(platform::TakeRecordedShellCalls(),
            (std::vector<platform::ShellCall>{{L"open", program_->ProgramFolder() + L"tool.exe", L""}}));
  ASSERT_TRUE(RunUntil([] { return !UsageEvents().empty(); }));
  EXPECT_THAT(UsageEvents(), Contains("6/49")) << "the feedback click";
}

TEST_F(PageFunctionsTest, IgnoreListEditsAnswerAndShowInTheList) {
  CIgnoreUpdateConfig::GetInstance().RemoveIgnore(L"123");
  // allver 4294967297 is 2^32 + 1, hex 1_00000001, so the stored entry keeps 1.
  EXPECT_EQ(Call("SetIgnoreSoft", R"({"softList":[{"softid":"123","version":"2.0","allver":4294967297}]})"),
            R"({"result":true})");
  EXPECT_THAT(Call("GetIgnoreSoft", ""), ::testing::HasSubstr(R"("softid":"123")"));
  const std::vector<IgnoreUpdateEntry> entries = CIgnoreUpdateConfig::GetInstance().Entries();
  EXPECT_THAT(entries, Contains(IgnoreUpdateEntry{L"123", L"2.0", 1})) << "the low 32 bits of allver";
  // The deletion matches on softid alone: version "x" and allver 0 differ from what was stored,
  // and the entry still goes.
  EXPECT_EQ(Call("DeleteIgnoreSoft", R"({"softList":[{"softid":"123","version":"x","allver":0}]})"),
            R"({"result":true})");
  EXPECT_THAT(Call("GetIgnoreSoft", ""), ::testing::Not(::testing::HasSubstr(R"("softid":"123")")));
}

// The ignore-list calls read the page's text through the ANSI code page: Chinese text keeps its characters, a
// character the code page lacks arrives as '?', and a deletion finds the entry by the same reading.
TEST_F(PageFunctionsTest, IgnoreListCallsReadThePagesTextThroughTheAnsiCodePage) {
  struct Case {
    std::string softid;
    std::string version;
    std::string stored;  // "softid version" as the list keeps them
    std::string deleted_by;
  };
  const Case cases[] = {
      {"软件8", "版本2.0", "软件8 版本2.0", "软件8"},
      {"88😀", "1.0😀ö", "88? 1.0??", "88🙂"},
      {"é1", "Ω", "é1 Ω", "é1"},
  };
  // Rereads the config each time it is called and joins softid and version with a space, in UTF-8,
  // so they compare directly with the case strings.
  const auto stored = [] {
    std::vector<std::string> entries;
    for (const IgnoreUpdateEntry& entry : CIgnoreUpdateConfig::GetInstance().Entries()) {
      entries.push_back(platform::text::WideToUtf8(entry.softid + L" " + entry.version));
    }
    return entries;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.softid);
    EXPECT_EQ(Call("SetIgnoreSoft", R"({"softList":[{"softid":")" + c.softid + R"(","version":")" + c.version +
                                        R"(","allver":0}]})"),
              R"({"result":true})");
    EXPECT_THAT(stored(), Contains(c.stored));
    // Deletes by deleted_by rather than softid, so the lookup goes through the same code-page
    // reading as the insertion.
    EXPECT_EQ(Call("DeleteIgnoreSoft", R"({"softList":[{"softid":")" + c.deleted_by + R"("}]})"), R"({"result":true})");
    // The entry must be gone, so the next case starts without it.
    EXPECT_THAT(stored(), ::testing::Not(Contains(c.stored)));
  }
}

// "feedbacktype" opens the feedback window over the main window when either number is set, on the tab they ask
// for: the upgrade page asks for type 0 with problem type 3, "软件升级" on the feedback tab. Both 0 open nothing.
TEST_F(PageFunctionsTest, FeedbackTypeOpensTheFeedbackWindowOnTheTabItAsksFor) {
  struct Case {
    const char* params;
    const wchar_t* chosen_tab;  // the window's chosen tab option; null: no window
    bool upgrade_marked;
  };
  // Type 2 with problem type 0 still opens a window, on the question tab. Only the pair 0, 0 opens
  // none.
  const Case cases[] = {
      {R"({"type":0,"problemtype":0})", nullptr, false},
      {R"({"type":0,"problemtype":3})", L"opt_feedback", true},
      {R"({"type":0,"problemtype":1})", L"opt_feedback", false},
      {R"({"type":2,"problemtype":0})", L"opt_question", false},
  };
  // Returns the first visible window of class "Feedback" known to the windows manager, or null
  // when none is shown.
  const auto shown_feedback = []() -> ui::WindowImplBase* {
    for (ui::WindowImplBase* window : nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(L"Feedback")) {
      if (window->IsWindowVisible()) return window;
    }
    return nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    devportal::ClearClientServiceCalls();
    EXPECT_EQ(Call("feedbacktype", c.params), R"({"result":true})");
    ui::WindowImplBase* window = nullptr;
    // With nothing to open, the test waits a fixed 500 ms. It then checks that no feedback window
    // shows, that the main window is still enabled and that no usage event was recorded.
    if (!c.chosen_tab) {
      RunFor(500ms);
      EXPECT_EQ(shown_feedback(), nullptr);
      EXPECT_TRUE(ui::IsWindowEnabled(hwnd_));
      EXPECT_THAT(UsageEvents(), ::testing::Not(Contains("6/49")));
      continue;
    }
    // The lambda assigns window as it polls, so after success window points at the shown feedback
    // window.
    ASSERT_TRUE(RunUntil([&] { return (window = shown_feedback()) != nullptr; })) << "no feedback window";
    EXPECT_FALSE(ui::IsWindowEnabled(hwnd_)) << "the main window waits for it";
    // A control that is missing, or that is not an Option, counts as not selected.
    const auto selected = [window](const wchar_t* name) {
      auto* option = dynamic_cast<ui::Option*>(window->FindControl(name));
      return option && option->IsSelected();
    };
    EXPECT_TRUE(selected(c.chosen_tab));
    EXPECT_EQ(selected(L"opt_update"), c.upgrade_marked);
    EXPECT_TRUE(RunUntil([] { return !UsageEvents().empty(); }));
    EXPECT_THAT(UsageEvents(), Contains("6/49"));
    // Closing the window and waiting for the main window to be enabled again leaves the next case
    // with a usable main window and no visible feedback window.
    window->Close();
    ASSERT_TRUE(RunUntil([&] { return ui::IsWindowEnabled(hwnd_); }));
  }
}

TEST_F(PageFunctionsTest, SoftStateFollowsADownloadUntilItIsCancelled) {
  // The download address is under /test/stall on the portal's TLS server. The state checks below
  // expect the task still to be running when it is cancelled.
  const std::string task = R"({"softid":9191,"downurl":")" + portal_->TlsUrl("/test/stall") +
                           R"(","filename":"stalled.exe","softname":"停住的软件","filelogo":""})";
  EXPECT_EQ(Call("DownloadFile", task), R"({"result":true})");
  // A second task with the same softid is refused while the first one is still in the manager.
  EXPECT_EQ(Call("DownloadFile", task), R"({"result":false})") << "the soft id is still downloading";
  const std::string state = Call("GetSoftState", R"({"softid":9191})");
  // Progress is 0 and the state is anything but 0, which is the value the refresh after cancelling
  // carries.
  EXPECT_THAT(state, ::testing::StartsWith(R"({"progress":0,"softid":9191,"state":)"));
  EXPECT_NE(state, R"({"progress":0,"softid":9191,"state":0})");

  // Counts the refresh records first, so the wait below is for exactly one more.
  const std::size_t refreshes = Records("refresh").size();
  EXPECT_EQ(Call("cancelinstall", R"({"softid":9191})"), R"({"result":true})");
  ASSERT_TRUE(WaitForRecord("refresh", refreshes + 1));
  // The refresh after cancelling reports state 0, empty speed and progress 0, recorded in its
  // quoted form.
  EXPECT_EQ(Records("refresh").back(), Quoted(R"({"progress":0,"softid":9191,"speed":"","state":0})"));
  EXPECT_EQ(Call("GetSoftState", R"({"softid":9191})"), kNoAnswer) << "no task, nothing said";
  EXPECT_THAT(CDownloadTaskMgr::GetInstance().CopyDownloadingList(), IsEmpty());
}

TEST_F(PageFunctionsTest, RefreshSoftStateHandsThePageExactlyTheProgressText) {
  // The second text holds quotes, backslashes, newline, carriage return, U+2028, U+2029 and a
  // closing script tag with a report call. These characters would end or break a script string if
  // they were not escaped.
  const std::wstring texts[] = {
      LR"({"filePath":"C:\\\\Program Files\\\\演示\\\\a.exe","progress":100,"softid":3,"speed":"","state":3})",
      L"it's \"quoted\" \\ back\\slashed\nnew line\r\u2028\u2029 </script><script>report('x','y')</script>",
  };
  std::size_t seen = Records("refresh").size();
  for (const std::wstring& text : texts) {
    ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_DOWNLOAD_PROGRESS, kit::MakeHeapText(text), 0));
    // Pre-incrementing seen makes each pass wait for exactly one new refresh record.
    ASSERT_TRUE(WaitForRecord("refresh", ++seen));
    EXPECT_EQ(Records("refresh").back(), Quoted(platform::text::WideToUtf8(text)));
  }
  // report('x','y') in the second text would record under "x" if it ran.
  EXPECT_TRUE(Records("x").empty()) << "nothing of the text ran as script";
}

TEST_F(PageFunctionsTest, ABurstOfCallsIsAnsweredInOrderWhileTheWindowKeepsWorking) {
  // 400 passes of two calls each: 800 answers.
  constexpr int kCalls = 400;
  // A single script fires every call without waiting for answers, alternating two functions under
  // the same tag "burst".
  std::string script = "for (var i = 0; i < " + std::to_string(kCalls) +
                       "; ++i) { call('burst', 'GetInterfaceVer', '{}'); call('burst', 'selecttab', '{\"id\":7}'); }";
  RunScript(script);
  ASSERT_TRUE(WaitForRecord("burst", 2 * kCalls));
  // Even indexes must hold GetInterfaceVer's answer and odd ones selecttab's, so any reordering
  // breaks the alternation.
  for (int i = 0; i < 2 * kCalls; ++i) {
    ASSERT_EQ(AnswerOf(Records("burst")[static_cast<std::size_t>(i)]),
              i % 2 == 0 ? R"({"ver":8})" : R"({"result":true})")
        << i;
  }
}

TEST_F(PageFunctionsTest, SelectTabLoadsThePageOfItsCodeOrTheAddressItIsGiven) {
  std::size_t loads = Records("loaded").size();
  // Tab id 6 loads the upgrade page and sets page code 1700.
  EXPECT_EQ(Call("selecttab", R"({"id":6})"), R"({"result":true})");
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjia/upgrade.html", loads));
  EXPECT_EQ(form_->CurrentPageCode(), 1700);

  loads = Records("loaded").size();
  // Given a url, tab id 1 loads that address instead of its home page, and the page code becomes
  // 1200.
  EXPECT_EQ(Call("selecttab", "{\"id\":1,\"url\":" + Quoted(portal_->TlsUrl("/chengchuanguanjia/42.html")) + "}"),
            R"({"result":true})");
  ASSERT_TRUE(WaitForLoadOf("/chengchuanguanjia/42.html", loads));
  EXPECT_EQ(form_->CurrentPageCode(), 1200);
  // The history holds only the pages left: the starting home with code 1100, then the upgrade page
  // with 1700. The page now shown is not in it.
  EXPECT_THAT(form_->PageHistoryEntries(),
              ElementsAre(PageHistoryEntry{1100, platform::text::Utf8ToWide(portal_->TlsUrl("/chengchuanguanjia/"))},
                          PageHistoryEntry{1700, platform::text::Utf8ToWide(
                                                     portal_->TlsUrl("/chengchuanguanjia/upgrade.html"))}));
}

TEST_F(PageFunctionsTest, ShowMessageBoxShowsTheTextInAToastOfTheMainWindow) {
  // The parameter is plain text, not JSON, and the answer is a fixed success message.
  EXPECT_EQ(Call("ShowMessageBox", "已加入下载列表"), R"({"message":"Success."})");
  const std::vector<ui::WindowImplBase*> toasts = nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(L"Toast");
  // There must be exactly one toast, and it is owned by the main window.
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]->GetOwner(), hwnd_);
}

// A page may hand the toast any text: the toast shows its start, and the window goes on answering clicks.
TEST_F(PageFunctionsTest, AToastOfAHugeTextShowsItsStartAndTheWindowStaysLive) {
  // Later clicks go through this driver rather than calling the form's methods.
  driver_ = std::make_unique<kit::test::RealDriver>(form_);
  const std::wstring start = L"已加入下载列表";
  // 1048576 and 9437184 'x' characters follow the start text.
  for (const int length : {1 << 20, 9 << 20}) {
    SCOPED_TRACE(length);
    const std::string tag = "huge" + std::to_string(length);
    // The probe is made afresh each pass, so Worst covers only this pass's stalls of the loop.
    kit::test::LoopStallProbe stalls;
    // The page builds the text itself, as a page would.
    RunScript("call('" + tag + "', 'ShowMessageBox', '" + platform::text::WideToUtf8(start) + "' + 'x'.repeat(" +
              std::to_string(length) + "));");
    ASSERT_TRUE(WaitForRecord(tag));
    EXPECT_EQ(AnswerOf(Records(tag).front()), R"({"message":"Success."})");
    const std::vector<ui::WindowImplBase*> toasts =
        nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(L"Toast");
    ASSERT_EQ(toasts.size(), 1u);
    auto* content = dynamic_cast<ui::Label*>(toasts[0]->FindControl(L"content"));
    ASSERT_NE(content, nullptr);
    const std::wstring shown = content->GetText();
    // The shown text keeps the start plus three 'x', ends in an ellipsis and stays at most 300
    // characters, out of a million or more sent.
    EXPECT_EQ(shown.substr(0, start.size() + 3), start + L"xxx");
    EXPECT_EQ(shown.back(), L'\u2026') << "cut, and shown to be";
    EXPECT_LE(shown.size(), 300u);

    // While the toast is up (painted meanwhile), a tab click acts and the next page call answers.
    const wchar_t* tab = length == (1 << 20) ? L"opt_uninstall" : L"opt_clean";
    driver_->Click(tab);
    EXPECT_TRUE(Selected(tab));
    // The call must still answer while the toast is up. The stall check that follows bounds the
    // loop's worst pause at 3 s.
    EXPECT_EQ(Call("GetInterfaceVer", "{}"), R"({"ver":8})");
    // A hang check, generous for a loaded machine: the whole text took seconds to lay out, a toast's worth takes
    // milliseconds.
    EXPECT_LT(stalls.Worst(), 3s);
    // The toast closes by itself (3 s); the next one is alone.
    ASSERT_TRUE(RunUntil([] {
      // Waiting for the toast to close keeps the next pass's check of exactly one toast true.
      return nim_comp::WindowsManager::GetInstance().GetWindowsByClassName(L"Toast").empty();
    }));
  }
}

TEST_F(PageFunctionsTest, ListsComeFromTheScanOrTheUpdateListKeptOnDisk) {
  // With no file on disk, the answer is empty text.
  EXPECT_EQ(Call("GetAutoUpdateList", ""), "");
  std::filesystem::create_directories(program_->ProgramHost("data/zedarov"));
  // The file starts with a UTF-8 byte order mark and holds spaced JSON. The answer is compact JSON
  // with the mark gone and '/' written as "\/".
  std::ofstream(program_->ProgramHost("data/zedarov/usercheckupdatelist.dat")) << "\xEF\xBB\xBF{ \"a\" : [1, \"/\"] }";
  EXPECT_EQ(Call("GetAutoUpdateList", ""), R"({"a":[1,"\/"]})");
  // Overwriting the file with broken JSON makes the answer empty again, so nothing of the earlier
  // reading is kept.
  std::ofstream(program_->ProgramHost("data/zedarov/usercheckupdatelist.dat")) << "{ broken";
  EXPECT_EQ(Call("GetAutoUpdateList", ""), "");
}

}  // namespace
}  // namespace cef_form_test
