// The download dialog over the headless host, driven as a user drives it: what it shows for the text it opens
// with, its pickers, and every OK that must not reach the engine (nothing to download, a file that is no torrent,
// a folder that takes no files). The OKs that do reach the engine are in download_task_form_engine_test.cpp.

#include "downloads/download_task_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devportal/engine/torrent_file.h"
#include "downloads/aria2_task_mgr.h"
#include "downloads/download_task_mgr.h"
#include "downloads/testing/download_forms_fixture.h"
#include "kit/comp/dialog_responders.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/option.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/tab_box.h"
#include "kit/windows/test_driver.h"
#include "platform/fs/path_map.h"
#include "platform/text/text.h"
#include "service/base64.h"
#include "testing/file_helpers.h"

namespace downloads_test {
namespace {

using platform::text::Utf8ToWide;

std::wstring Thunder(const std::string& inner) {
  return L"thunder://" + Utf8ToWide(service::Base64Encode(inner));
}

class DownloadTaskFormTest : public DownloadFormsFixture {
 protected:
  void SetUp() override {
    DownloadFormsFixture::SetUp();
    // An engine that cannot start: an OK that reached it would show the engine's message, which no test here
    // expects.
    Aria2EngineConfig config;
    config.enginePath = platform::fs::FromHostPath(program_->root().Host("no-engine/aria2c"));
    config.hookProgram = config.enginePath;
    manager_ = std::make_unique<CAria2TaskMgr>(std::move(config), Aria2TaskHooks{});
  }

  // A new dialog opened the way the main window opens it, settled.
  CDownloadTaskForm* Open(const std::wstring& text) {
    auto* dialog = new CDownloadTaskForm(text, manager_.get());
    EXPECT_NE(dialog->Create(nullptr, CDownloadTaskForm::kWindowText, WS_POPUP | WS_VISIBLE, 0), nullptr);
    dialog->CenterWindow();
    hwnd_ = dialog->GetHWND();
    RunUntilIdle();
    return dialog;
  }

  std::wstring HostFileAsWindows(const std::string& relative, const std::string& bytes) {
    vztest::WriteBytes(program_->root().Host(relative), bytes);
    return platform::fs::FromHostPath(program_->root().Host(relative));
  }

  std::unique_ptr<CAria2TaskMgr> manager_;
  HWND hwnd_ = nullptr;
};

TEST_F(DownloadTaskFormTest, OpensOnThePageOfItsText) {
  const std::wstring torrent = L"C:\\Users\\用户\\种子\\演示 文件.torrent";
  struct Case {
    std::wstring text;
    int page;
    std::wstring links;
    std::wstring torrentName;
  } cases[] = {
      {L"", 0, L"", L""},
      {L"https://example.test/a.exe", 0, L"https://example.test/a.exe", L""},
      {L"magnet:?xt=urn:btih:ce4b0e8e5e7a02c5b5fbc0b9f6a4f8e2ee1a6d30", 0,
       L"magnet:?xt=urn:btih:ce4b0e8e5e7a02c5b5fbc0b9f6a4f8e2ee1a6d30", L""},
      {torrent, 1, L"", L"演示 文件.torrent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::text::WideToUtf8(c.text));
    CDownloadTaskForm* dialog = Open(c.text);
    kit::test::Driver d(dialog);
    d.Settle();
    EXPECT_EQ(d.Find<ui::TabBox>(L"download_tab")->GetCurSel(), c.page);
    EXPECT_EQ(d.Find<ui::Option>(L"opt_bt")->IsSelected(), c.page == 1);
    EXPECT_EQ(d.Find<ui::Option>(L"opt_url")->IsSelected(), c.page == 0);
    EXPECT_EQ(d.Find<ui::RichEdit>(L"download_url")->GetText(), c.links);
    EXPECT_EQ(d.Find<ui::Label>(L"lb_name")->GetText(), c.torrentName);
    EXPECT_EQ(d.Find<ui::Button>(L"btn_remove_bt")->IsVisible(), c.page == 1);
    EXPECT_EQ(d.Find<ui::Button>(L"btn_add_bt")->IsVisible(), c.page == 0);
    std::wstring folder;
    ASSERT_TRUE(CDownloadTaskMgr::GetDefaultDownloadDir(folder));
    EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetText(), folder);
    d.Click(L"btn_cancel");
    RunUntilIdle();
    EXPECT_FALSE(IsOpen(hwnd_));
  }
  EXPECT_TRUE(TakeMessages().empty());
}

// OK with nothing to download keeps the dialog and what it holds, and says what is missing.
TEST_F(DownloadTaskFormTest, NothingToDownloadIsSaidAndTheDialogStays) {
  CDownloadTaskForm* dialog = Open(L"");
  kit::test::Driver d(dialog);
  d.Settle();
  d.Focus(L"download_url");
  d.Type(L"  \r\n\t\r\n");
  d.Click(L"btn_ok");
  EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{L"请先加入下载链接！"});

  d.Click(L"opt_bt");
  EXPECT_EQ(d.Find<ui::TabBox>(L"download_tab")->GetCurSel(), 1);
  d.Click(L"btn_ok");
  EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{L"请选择要下载的种子文件！"});

  // A torrent chosen and removed again leaves the page as it was.
  pickedTorrent_ = HostFileAsWindows("t/a.torrent", devportal::MakeSingleFileTorrent({"a.txt", "abc", 16384, ""}));
  d.Click(L"btn_add_bt");
  EXPECT_EQ(d.Find<ui::Label>(L"lb_name")->GetText(), L"a.torrent");
  d.Click(L"btn_remove_bt");
  EXPECT_EQ(d.Find<ui::Label>(L"lb_name")->GetText(), L"");
  EXPECT_TRUE(d.Find<ui::Button>(L"btn_add_bt")->IsVisible());
  EXPECT_FALSE(d.Find<ui::Button>(L"btn_remove_bt")->IsVisible());
  d.Click(L"btn_ok");
  EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{L"请选择要下载的种子文件！"});
  EXPECT_TRUE(IsOpen(hwnd_));
  EXPECT_TRUE(manager_->RegisteredTasks().empty());
}

TEST_F(DownloadTaskFormTest, PickersFillTheFolderAndTheTorrent) {
  CDownloadTaskForm* dialog = Open(L"");
  kit::test::Driver d(dialog);
  d.Settle();
  const std::wstring before = d.Find<ui::RichEdit>(L"download_path")->GetText();

  pickedFolder_ = std::nullopt;  // cancelled
  d.Click(L"btn_change_path");
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetText(), before);
  pickedFolder_ = L"C:\\用户\\下载 目录";
  d.Click(L"btn_change_path");
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetText(), L"C:\\用户\\下载 目录\\");
  pickedFolder_ = L"Z:\\";  // a drive root keeps its one separator
  d.Click(L"btn_change_path");
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_path")->GetText(), L"Z:\\");

  d.Click(L"opt_bt");
  pickedTorrent_ = std::nullopt;
  d.Click(L"btn_add_bt");
  EXPECT_EQ(d.Find<ui::Label>(L"lb_name")->GetText(), L"");
  pickedTorrent_ = L"D:\\种子\\电影.torrent";
  d.Click(L"btn_add_bt");
  EXPECT_EQ(d.Find<ui::Label>(L"lb_name")->GetText(), L"电影.torrent");
  EXPECT_FALSE(d.Find<ui::Button>(L"btn_add_bt")->IsVisible());

  const std::vector<kit::test::DialogCall> calls = kit::test::PickerCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].text, L"选择文件路径");
  EXPECT_EQ(calls[0].owner, hwnd_);
  EXPECT_EQ(calls[3].text, L"Torrent Files");
  EXPECT_EQ(calls[3].caption, L"*.torrent");
  EXPECT_TRUE(TakeMessages().empty());
}

// A torrent the engine could not read is caught before anything starts, with a message that says so.
TEST_F(DownloadTaskFormTest, AFileThatIsNoTorrentNeverReachesTheEngine) {
  struct Case {
    const char* what;
    std::string relative;
    std::string bytes;  // empty: the file is not made
    std::wstring message;
  } cases[] = {
      {"a text file named .torrent", "t/readme.torrent", "这不是种子文件\n", L"所选文件不是有效的种子文件，请重新选择！"},
      {"a torrent cut short", "t/cut.torrent",
       devportal::MakeSingleFileTorrent({"a.txt", "abc", 16384, ""}).substr(0, 40),
       L"所选文件不是有效的种子文件，请重新选择！"},
      {"a file removed after it was chosen", "t/gone.torrent", "", L"无法读取所选的种子文件，请重新选择！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = c.bytes.empty() ? platform::fs::FromHostPath(program_->root().Host(c.relative))
                                              : HostFileAsWindows(c.relative, c.bytes);
    CDownloadTaskForm* dialog = Open(path);
    kit::test::Driver d(dialog);
    d.Settle();
    d.Click(L"btn_ok");
    EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{c.message});
    EXPECT_TRUE(IsOpen(hwnd_));
    EXPECT_TRUE(d.Find<ui::Button>(L"btn_ok")->IsEnabled());
    d.Click(L"btn_cancel");
    RunUntilIdle();
  }
  EXPECT_TRUE(manager_->RegisteredTasks().empty());
}

// A folder that cannot be made or takes no files is said before any link goes out; the links stay.
TEST_F(DownloadTaskFormTest, AFolderThatTakesNoFilesIsSaidBeforeAnythingStarts) {
  vztest::WriteBytes(program_->root().Host("blocker"), "a file where a folder should be");
  const std::wstring blocked = platform::fs::FromHostPath(program_->root().Host("blocker")) + L"\\下载\\";
  // Nothing can be made in /proc, not even by root.
  const std::wstring unwritable = platform::fs::FromHostPath("/proc") + L"\\";
  struct Case {
    std::wstring folder;
    std::wstring message;
  } cases[] = {
      {blocked, L"无法创建下载目录：\n" + blocked + L"\n请选择其他目录。"},
      {unwritable, L"下载目录无法写入：\n" + unwritable + L"\n请选择其他目录。"},
  };
  const std::wstring links = L"https://example.test/a.exe\r\nhttps://example.test/b.exe";
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::text::WideToUtf8(c.folder));
    CDownloadTaskForm* dialog = Open(links);
    kit::test::Driver d(dialog);
    d.Settle();
    pickedFolder_ = c.folder;
    d.Click(L"btn_change_path");
    d.Click(L"btn_ok");
    EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{c.message});
    EXPECT_EQ(d.Find<ui::RichEdit>(L"download_url")->GetText(), links);
    EXPECT_TRUE(IsOpen(hwnd_));
    d.Click(L"btn_cancel");
    RunUntilIdle();
  }
  EXPECT_TRUE(manager_->RegisteredTasks().empty());
}

// A line far longer than any link (a page's text pasted by mistake) is said to be no link, shortened in the
// message, and kept whole in the edit.
TEST_F(DownloadTaskFormTest, AVeryLongLineIsNoLinkAndStaysWhole) {
  const std::wstring line = L"https://example.test/" + std::wstring(200000, L'长');
  CDownloadTaskForm* dialog = Open(line);
  kit::test::Driver d(dialog);
  d.Settle();
  d.Click(L"btn_ok");
  RunUntil([&] { return !dialog->IsStarting(); });
  EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{L"以下内容不是有效的下载链接：\n" + line.substr(0, 60) +
                                                      L"…\n未添加的内容保留在输入框中。"});
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_url")->GetText(), line + L"\r\n");
  EXPECT_TRUE(IsOpen(hwnd_));
  EXPECT_TRUE(manager_->RegisteredTasks().empty());
}

TEST(DownloadTaskFormLines, SplitAtEveryLineBreakWithoutBlanks) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"", {}},
      {L"\r\n\r\n", {}},
      {L"a", {L"a"}},
      {L"a\r\nb\nc\rd", {L"a", L"b", L"c", L"d"}},
      {L"  a \t\r\n\r\n\u3000b\u3000\r\n", {L"a", L"b"}},
      {L"a b\r\n", {L"a b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDownloadTaskForm::SplitLinkLines(c.text), c.lines) << platform::text::WideToUtf8(c.text);
  }
}

TEST(DownloadTaskFormLines, EachLineGivesTheLinkTheEngineGetsOrNone) {
  const std::wstring magnet = L"magnet:?xt=urn:btih:ZZFQ5DS6PIBMLNP3YC47NJHY4LXBU3JQ&dn=demo";
  const std::string longName(300, 'x');
  struct Case {
    std::wstring line;
    std::wstring link;
  } cases[] = {
      {L"http://127.0.0.1:9/a.exe", L"http://127.0.0.1:9/a.exe"},
      {L"HTTPS://example.test/软件/setup.exe?x=1", L"HTTPS://example.test/软件/setup.exe?x=1"},
      {magnet, magnet},
      {Thunder("AAhttps://example.test/b.zipZZ"), L"https://example.test/b.zip"},
      {Thunder("AAhttps://example.test/b.zipZZ") + L"/", L"https://example.test/b.zip"},
      {L"THUNDER://" + Thunder("AAhttp://example.test/c.zipZZ").substr(10), L"http://example.test/c.zip"},
      // The two characters on each side are dropped, whatever they are.
      {Thunder("xyhttp://example.test/d.zipxy"), L"http://example.test/d.zip"},
      {Thunder("AAZ"), L""},
      {Thunder("AAZZ"), L""},
      {L"thunder://", L""},
      {L"ftp://example.test/a.exe", L""},
      {L"example.test/a.exe", L""},
      {L"下载地址", L""},
      {L"magnet:?dn=nohash", L""},
      {L"https://example.test/folder/", L""},
      {L"https://example.test/" + Utf8ToWide(longName), L""},
      {L"https://example.test/..", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDownloadTaskForm::LinkOfLine(c.line), c.link) << platform::text::WideToUtf8(c.line);
  }
}

}  // namespace
}  // namespace downloads_test
