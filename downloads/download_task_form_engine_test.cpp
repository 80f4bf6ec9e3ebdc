// The download dialog handing links and torrents to the real download engine on loopback, which fetches them from
// the devportal over TLS. DHT, local peer discovery and peer exchange are off and no torrent names a tracker:
// nothing leaves the machine. The engine tests share the engine's fixed port, so they run one at a time.

#include "downloads/download_task_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devportal/engine/torrent_file.h"
#include "devportal/engine/web_seed_routes.h"
#include "devportal/test_fetch.h"
#include "downloads/aria2_task_mgr.h"
#include "downloads/download_task_mgr.h"
#include "downloads/engine_link_handover.h"
#include "downloads/testing/dialog_engine.h"
#include "downloads/testing/download_forms_fixture.h"
#include "downloads/torrent_metainfo.h"
#include "kit/nbase/message_loop.h"
#include "kit/ui/button.h"
#include "kit/ui/clipboard.h"
#include "kit/ui/rich_edit.h"
#include "kit/ui/tab_box.h"
#include "kit/windows/test_driver.h"
#include "platform/fs/path_map.h"
#include "platform/process/process.h"
#include "platform/text/text.h"
#include "service/base64.h"
#include "testing/file_helpers.h"

namespace downloads_test {
namespace {

using platform::text::Utf8ToWide;
using namespace std::chrono_literals;

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class DownloadTaskFormEngineTest : public DownloadFormsFixture {
 protected:
  // Before the display's threads start.
  static void SetUpTestSuite() { DialogEngine::NameInEnvironment(); }

  void SetUp() override {
    DownloadFormsFixture::SetUp();
    work_ = program_->root().Host("work");
    engine_ = std::make_unique<DialogEngine>(work_);
    ASSERT_TRUE(engine_->ok()) << "no download engine, or the portal did not start";
  }

  void TearDown() override {
    // A dialog closed during a hand-over leaves its thread to finish a call to this test's manager.
    EXPECT_TRUE(RunUntil([] { return EngineLinkHandover::RunningThreads() == 0; }, 30));
    engine_.reset();
    DownloadFormsFixture::TearDown();
  }

  CAria2TaskMgr& manager() const { return engine_->manager(); }

  // A new dialog opened the way the main window opens it.
  CDownloadTaskForm* Open(const std::wstring& text) {
    auto* dialog = new CDownloadTaskForm(text, &manager());
    EXPECT_NE(dialog->Create(nullptr, CDownloadTaskForm::kWindowText, WS_POPUP | WS_VISIBLE, 0), nullptr);
    dialog->CenterWindow();
    hwnd_ = dialog->GetHWND();
    RunUntilIdle();
    return dialog;
  }

  // Pastes the text into the link edit as a user does: the clipboard, then Ctrl+V.
  static void PasteLinks(kit::test::Driver& d, const std::wstring& text) {
    ui::Clipboard::Current().SetText(text);
    d.Focus(L"download_url");
    d.Key('A', ui::kModifierControl);
    d.Key('V', ui::kModifierControl);
  }

  // Runs until the dialog has closed or its OK is usable again.
  bool RunUntilOkEnds(CDownloadTaskForm* dialog) {
    return RunUntil([&] { return !IsOpen(hwnd_) || !dialog->IsStarting(); }, 120);
  }

  std::string Url(const std::string& path) const { return engine_->Url(path); }
  std::wstring WideUrl(const std::string& path) const { return engine_->WideUrl(path); }
  std::vector<std::wstring> RegisteredLinks() const { return engine_->RegisteredLinks(); }
  // Runs until the engine reported `count` downloads finished.
  bool RunUntilFinished(std::size_t count) {
    return RunUntil([&] { return engine_->FinishedCount() >= count; }, 60);
  }

  std::string work_;
  std::unique_ptr<DialogEngine> engine_;
  HWND hwnd_ = nullptr;
};

// Pasted lines go to the engine in order, a thunder link unwrapped and a repeated link once; what is no link stays
// in the edit with a message, and the files land in the folder the user chose, a folder with a Chinese name.
TEST_F(DownloadTaskFormEngineTest, PastedLinksStartInOrderAndWhatIsNoLinkStays) {
  engine_->Serve("pkg/a.txt", "甲的内容");
  engine_->Serve("pkg/b.txt", "乙的内容");
  const std::wstring a = WideUrl("/pkg/a.txt");
  const std::wstring b = WideUrl("/pkg/b.txt");
  const std::wstring thunder = L"thunder://" + Utf8ToWide(service::Base64Encode("AA" + Url("/pkg/b.txt") + "ZZ"));
  CDownloadTaskForm* dialog = Open(L"");
  kit::test::Driver d(dialog);
  d.Settle();
  PasteLinks(d, a + L"\r\n\r\n  下载地址不是链接  \r\n" + thunder + L"\r\n" + a + L"\r\n");
  const std::string chosen = work_ + "/下载 目录";
  pickedFolder_ = platform::fs::FromHostPath(chosen);
  d.Click(L"btn_change_path");
  d.Click(L"btn_ok");
  ASSERT_TRUE(RunUntilOkEnds(dialog));

  EXPECT_EQ(RegisteredLinks(), (std::vector<std::wstring>{a, b}));
  EXPECT_EQ(manager().GidMap().size(), 2u);
  EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{L"已添加 2 个下载任务。\n以下内容不是有效的下载链接：\n"
                                                      L"下载地址不是链接\n未添加的内容保留在输入框中。"});
  ASSERT_TRUE(IsOpen(hwnd_));
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_url")->GetText(), L"下载地址不是链接\r\n");
  EXPECT_TRUE(d.Find<ui::Button>(L"btn_ok")->IsEnabled());
  ASSERT_TRUE(RunUntilFinished(2));
  EXPECT_EQ(vztest::ReadBytes(chosen + "/a.txt"), "甲的内容");
  EXPECT_EQ(vztest::ReadBytes(chosen + "/b.txt"), "乙的内容");

  // The line put right, OK again: a magnet goes as it is, and the dialog closes.
  const std::wstring magnet = L"magnet:?xt=urn:btih:ZZFQ5DS6PIBMLNP3YC47NJHY4LXBU3JQ&dn=demo";
  PasteLinks(d, magnet);
  d.Click(L"btn_ok");
  ASSERT_TRUE(RunUntilOkEnds(dialog));
  EXPECT_FALSE(IsOpen(hwnd_));
  EXPECT_EQ(RegisteredLinks(), (std::vector<std::wstring>{a, b, magnet}));
  EXPECT_TRUE(TakeMessages().empty());
  // The folder check left nothing of its own behind.
  EXPECT_EQ(FolderEntries(chosen), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A web-seeded torrent of the devportal, handed over as a second instance hands it to the main window, ends as
// its file in the chosen folder, through the dialog and the engine.
TEST_F(DownloadTaskFormEngineTest, AHandedOverTorrentEndsAsItsFileInTheChosenFolder) {
  const devportal::FetchedAnswer torrent = devportal::Fetch(Url(devportal::kWebSeedTorrentPath));
  ASSERT_EQ(torrent.status, 200);
  const std::string torrentPath = work_ + "/种子/webseed-demo.txt.torrent";
  vztest::WriteBytes(torrentPath, torrent.body);
  CDownloadTaskForm* dialog = Open(platform::fs::FromHostPath(torrentPath));
  kit::test::Driver d(dialog);
  d.Settle();
  const std::string chosen = work_ + "/我的下载";
  pickedFolder_ = platform::fs::FromHostPath(chosen);
  d.Click(L"btn_change_path");
  d.Click(L"btn_ok");
  ASSERT_TRUE(RunUntilOkEnds(dialog));
  EXPECT_FALSE(IsOpen(hwnd_));
  EXPECT_TRUE(TakeMessages().empty());
  ASSERT_TRUE(RunUntilFinished(1)) << "the engine never finished the torrent";
  EXPECT_TRUE(vztest::ReadBytes(chosen + "/" + devportal::kWebSeedFileName) == devportal::WebSeedPayload())
      << "the torrent's file is not in the chosen folder";
}

// A single-file torrent of `pieceCount` pieces of 16 bytes, every piece hash 0xFF bytes: in the request its base64
// text is almost all '/', each written "\/", the largest request a torrent of its size makes.
std::string TorrentOfPieces(std::size_t pieceCount) {
  const std::string pieces(pieceCount * 20, '\xFF');
  return "d4:infod6:lengthi" + std::to_string(pieceCount * 16) + "e4:name7:big.bin12:piece lengthi16e6:pieces" +
         std::to_string(pieces.size()) + ":" + pieces + "ee";
}

// Torrents as large as the dialog takes reach the engine and are taken; a larger one is called too large before
// anything is read; one the engine refuses is reported as refused. The engine keeps no copy of any of them in the
// folder the user chose.
TEST_F(DownloadTaskFormEngineTest, TorrentsUpToTheDialogsLimitAreTakenAndNoCopyOfOneStaysInTheFolder) {
  const std::string chosen = work_ + "/种子下载";
  std::filesystem::create_directories(chosen);
  pickedFolder_ = platform::fs::FromHostPath(chosen);
  const std::size_t largestPieces = (static_cast<std::size_t>(kMaxTorrentFileBytes) - 200) / 20;
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::wstring> messages;  // empty: taken, the dialog closes
  };
  const std::vector<Case> cases = {
      {"small.torrent", TorrentOfPieces(1000), {}},
      {"two-megabytes.torrent", TorrentOfPieces(100000), {}},
      {"largest.torrent", TorrentOfPieces(largestPieces), {}},
      {"too-large.torrent", TorrentOfPieces(largestPieces + 20), {L"所选的种子文件太大（超过 8 MB），请重新选择！"}},
      // Bencoded with an info dictionary, but its piece hashes do not fit its length: the engine refuses it.
      {"refused.torrent", "d4:infod6:lengthi100e4:name5:x.bin12:piece lengthi16384e6:pieces3:abcee",
       {L"下载引擎没有接受这个种子文件，请稍后重试！"}},
  };
  ASSERT_GT(cases[2].bytes.size(), static_cast<std::size_t>(kMaxTorrentFileBytes) - 400);
  ASSERT_LE(cases[2].bytes.size(), static_cast<std::size_t>(kMaxTorrentFileBytes));
  ASSERT_GT(cases[3].bytes.size(), static_cast<std::size_t>(kMaxTorrentFileBytes));
  std::size_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = work_ + "/" + c.name;
    vztest::WriteBytes(path, c.bytes);
    const std::size_t registered = manager().RegisteredTasks().size();
    CDownloadTaskForm* dialog = Open(L"");
    kit::test::Driver d(dialog);
    d.Settle();
    d.Click(L"opt_bt");
    pickedTorrent_ = platform::fs::FromHostPath(path);
    d.Click(L"btn_add_bt");
    d.Click(L"btn_change_path");
    d.Click(L"btn_ok");
    ASSERT_TRUE(RunUntilOkEnds(dialog));
    RunUntilIdle();
    EXPECT_EQ(TakeMessages(), c.messages);
    EXPECT_EQ(IsOpen(hwnd_), !c.messages.empty());
    if (IsOpen(hwnd_)) dialog->Close();
    RunUntilIdle();
    if (c.messages.empty()) ++taken;
    EXPECT_EQ(manager().GidMap().size(), taken) << "the engine took what the dialog handed it";
    EXPECT_EQ(manager().RegisteredTasks().size() - registered, c.messages == cases[3].messages ? 0u : 1u);
  }
  for (const std::string& name : FolderEntries(chosen)) EXPECT_FALSE(name.ends_with(".torrent")) << name;
}

// Without an engine nothing is lost: every line stays, and the dialog says why, on either page.
TEST_F(DownloadTaskFormEngineTest, WithoutAnEngineEveryLinkStaysAndTheDialogSaysWhy) {
  engine_->MakeManager(program_->root().Host("missing/aria2c"));
  const std::wstring links = WideUrl("/pkg/a.txt") + L"\r\n" + WideUrl("/pkg/b.txt") + L"\r\n" +
                             WideUrl("/pkg/c.txt") + L"\r\n";
  CDownloadTaskForm* dialog = Open(links);
  kit::test::Driver d(dialog);
  d.Settle();
  d.Click(L"btn_ok");
  ASSERT_TRUE(RunUntilOkEnds(dialog));
  ASSERT_TRUE(IsOpen(hwnd_));
  EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{L"下载引擎没有启动，3 个链接未能添加，请稍后重试。\n"
                                                      L"未添加的内容保留在输入框中。"});
  EXPECT_EQ(d.Find<ui::RichEdit>(L"download_url")->GetText(), links);
  EXPECT_TRUE(d.Find<ui::Button>(L"btn_ok")->IsEnabled());
  // The engine was tried once, not once for each link.
  EXPECT_EQ(manager().RegisteredTasks().size(), 1u);

  const std::string torrentPath = work_ + "/t.torrent";
  vztest::WriteBytes(torrentPath, devportal::MakeSingleFileTorrent({"t.txt", "abc", 16384, Url("/pkg/t.txt")}));
  d.Click(L"opt_bt");
  pickedTorrent_ = platform::fs::FromHostPath(torrentPath);
  d.Click(L"btn_add_bt");
  d.Click(L"btn_ok");
  ASSERT_TRUE(RunUntilOkEnds(dialog));
  EXPECT_EQ(TakeMessages(), std::vector<std::wstring>{L"下载引擎没有启动，无法添加下载任务，请稍后重试！"});
  EXPECT_TRUE(IsOpen(hwnd_));
  EXPECT_EQ(manager().FindEngineProcess(), 0);
}

// An engine that died while the dialog was open is started again by the next OK.
TEST_F(DownloadTaskFormEngineTest, AnEngineThatDiedIsStartedAgain) {
  engine_->Serve("pkg/first.txt", "first");
  engine_->Serve("pkg/second.txt", "second");
  CDownloadTaskForm* dialog = Open(WideUrl("/pkg/first.txt"));
  kit::test::Driver d(dialog);
  d.Settle();
  d.Click(L"btn_ok");
  ASSERT_TRUE(RunUntilOkEnds(dialog));
  ASSERT_FALSE(IsOpen(hwnd_));
  const int engine = manager().FindEngineProcess();
  ASSERT_NE(engine, 0);

  dialog = Open(WideUrl("/pkg/second.txt"));
  kit::test::Driver again(dialog);
  again.Settle();
  platform::Process kill = platform::Process::StartHost("/bin/kill", {L"-KILL", std::to_wstring(engine)});
  ASSERT_TRUE(kill.IsValid());
  kill.Wait(10000);
  ASSERT_TRUE(RunUntil([&] { return manager().FindEngineProcess() == 0; }));
  again.Click(L"btn_ok");
  ASSERT_TRUE(RunUntilOkEnds(dialog));
  EXPECT_FALSE(IsOpen(hwnd_));
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_NE(manager().FindEngineProcess(), 0);
  std::wstring folder;
  ASSERT_TRUE(CDownloadTaskMgr::GetDefaultDownloadDir(folder));
  const std::string host = platform::fs::ToHostPath(folder).value_or("");
  ASSERT_TRUE(RunUntil([&] { return vztest::ReadBytes(host + "second.txt") == "second"; }, 60));
}

// A thousand pasted lines (ten of them repeated) start once each, handed over between turns of the window's loop;
// while they are handed over, only leaving the dialog is possible: OK, the torrent page and the folder change do
// nothing.
TEST_F(DownloadTaskFormEngineTest, AThousandPastedLinksStartOnceEachAndTheWindowKeepsTurning) {
  std::wstring text;
  for (int i = 0; i < 1000; ++i) text += WideUrl("/pkg/missing-" + std::to_string(i) + ".bin") + L"\r\n";
  for (int i = 0; i < 10; ++i) text += WideUrl("/pkg/missing-" + std::to_string(i) + ".bin") + L"\r\n";
  CDownloadTaskForm* dialog = Open(L"");
  kit::test::Driver d(dialog);
  d.Settle();
  PasteLinks(d, text);
  auto* tab = dynamic_cast<ui::TabBox*>(dialog->FindControl(L"download_tab"));
  auto* folder = dynamic_cast<ui::RichEdit*>(dialog->FindControl(L"download_path"));
  ASSERT_TRUE(tab && folder);
  const std::wstring chosenFolder = folder->GetText();
  pickedFolder_ = platform::fs::FromHostPath(work_ + "/elsewhere");
  // Another piece of work waiting on the loop: it runs while the links are still being handed over.
  int turnsWhileStarting = 0;
  bool ended = false;
  int pageWhileStarting = -1;
  std::wstring folderWhileStarting;
  std::function<void()> probe = [&] {
    if (CDownloadTaskForm* open = CDownloadTaskForm::Find(); open && open->IsStarting()) {
      // The user clicks on while the links go: OK again, the torrent page, the folder change.
      if (++turnsWhileStarting == 2) {
        d.Click(L"btn_ok");
        d.Click(L"opt_bt");
        d.Click(L"btn_change_path");
        pageWhileStarting = tab->GetCurSel();
        folderWhileStarting = folder->GetText();
      }
    }
    if (!ended) nbase::MessageLoop::Current()->PostTask(probe);
  };
  nbase::MessageLoop::Current()->PostTask(probe);
  d.Click(L"btn_ok");
  ended = RunUntilOkEnds(dialog);
  ASSERT_TRUE(ended);
  RunUntilIdle();
  EXPECT_FALSE(IsOpen(hwnd_));
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_GT(turnsWhileStarting, 1) << "the window's loop was held until every link had gone";
  EXPECT_EQ(pageWhileStarting, 0) << "the torrent page opened over the links being handed over";
  EXPECT_EQ(folderWhileStarting, chosenFolder) << "the folder changed under the links being handed over";
  const std::vector<std::wstring> links = RegisteredLinks();
  ASSERT_EQ(links.size(), 1000u);
  EXPECT_EQ(links.front(), WideUrl("/pkg/missing-0.bin"));
  EXPECT_EQ(links.back(), WideUrl("/pkg/missing-999.bin"));
  EXPECT_EQ(manager().GidMap().size(), 1000u);
}

}  // namespace
}  // namespace downloads_test
