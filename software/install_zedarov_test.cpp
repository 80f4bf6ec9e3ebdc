// Whole passes of the scanner: the Wine prefix's hives, the devportal's catalogue over TLS, files on disk, and a
// real kit window hearing the broadcast.
#include "software/install_zedarov.h"

#include <gtest/gtest.h>
#include <jsoncpp/json/reader.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "platform/registry/registry.h"
#include "platform/registry/wine_server_hooks.h"
#include "platform/shellfolders/link_file_builder.h"
#include "platform/text/text.h"
#include "foundation/messages/window_messages.h"
#include "software/portal_test_fixture.h"
#include "software/uninstall_key_scan.h"
#include "testing/eventually.h"
#include "testing/file_helpers.h"

namespace software {
namespace {

namespace reg = platform::registry;
using platform::text::WideToUtf8;
using namespace std::chrono_literals;

// The UTF-8 byte order mark; the scanner's cache file starts with it, and the empty-answer cases
// turn on whether a cache has it.
const std::string kBom = "\xEF\xBB\xBF";

// jsoncpp parse that records a test failure showing the text when parsing fails, then returns
// whatever root holds.
Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
  return root;
}

// Shortcut bytes whose local base path is `target`, as the scanner's Start Menu and Desktop
// lookups read them.
std::string ShortcutTo(const std::string& target) {
  vztest::LinkFileSpec spec;
  spec.localBasePath = target;
  return vztest::BuildLinkFile(spec);
}

// What the window heard of the installed-changed broadcast, readable from the test thread.
class Listener {
 public:
  // The lambda captures this, so the Listener must outlive the window it is given to. Only
  // installed-changed messages are recorded, by their lParam, and every message returns 0.
  kit::WindowProc Proc() {
    return [this](UINT message, WPARAM /*wParam*/, LPARAM lParam) -> LRESULT {
      if (message == WM_ZEDAROV_INSTALLED_CHANGED) {
        std::lock_guard guard(lock_);
        heard_.push_back(lParam);
      }
      return 0;
    };
  }
  // A copy taken under the lock, so callers can look at it while the window proc keeps appending.
  std::vector<LPARAM> Heard() {
    std::lock_guard guard(lock_);
    return heard_;
  }

 private:
  std::mutex lock_;
  std::vector<LPARAM> heard_;
};

// Opens an existing subkey of the uninstall key in the given registry view (KEY_WOW64_32KEY for
// the 32-bit one) and writes a REG_SZ UninstallString. Both calls must return 0.
void SetUninstallString(reg::HKEY root, const std::wstring& subKey, reg::REGSAM view) {
  reg::HKEY key{};
  ASSERT_EQ(reg::RegOpenKeyExW(root, std::wstring(kUninstallKeyPath) + L"\\" + subKey, 0, reg::KEY_ALL_ACCESS | view,
                               &key),
            0u);
  const std::string bytes = reg::RegStringToBytes(L"C:\\uninst.exe");
  ASSERT_EQ(reg::RegSetValueExW(key, L"UninstallString", reg::REG_SZ,
                                reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size())),
            0u);
  reg::RegCloseKey(key);
}

class InstallZedaRovTest : public PortalTest {
 protected:
  // The order matters: the UI thread is registered before the window is made, and the prefix hives
  // are copied into the Windows root before the uninstall strings are written into them.
  void SetUp() override {
    PortalTest::SetUp();
    ASSERT_TRUE(nbase::ThreadManager::RegisterThread(UI_THREAD_ID));
    window_ = kit::CreateWindowHandle({L"DovuVoziduz", L"澄川软件管家", listener_.Proc(), true});
    ASSERT_NE(window_, nullptr);
    // Each test starts from the same system and user hives copied out of the Wine prefix.
    for (const char* hive : {"system.reg", "user.reg"}) {
      const auto bytes = vztest::ReadBytes(std::string(VZ_WINE_PREFIX_DIR) + "/" + hive);
      ASSERT_TRUE(bytes.has_value());
      vztest::WriteBytes(program_->WindowsRootHost() + "/" + hive, *bytes);
    }
    // The prefix's 32-bit and per-user programs get an uninstaller, so the scan lists them too.
    SetUninstallString(reg::HKEY_LOCAL_MACHINE, L"Demo32", reg::KEY_WOW64_32KEY);
    SetUninstallString(reg::HKEY_CURRENT_USER, L"UserApp", 0);
    // 演示软件 is found through its Start Menu shortcut, User App through the Desktop; Demo 32 位 has no file.
    vztest::WriteBytes(DriveC("Program Files/DemoApp/demo.exe"), "MZ");
    vztest::WriteBytes(DriveC(std::string(kCommonPrograms) + "/演示软件/演示软件.lnk"),
                       ShortcutTo("C:\\Program Files\\DemoApp\\demo.exe"));
    vztest::WriteBytes(DriveC("users/tester/AppData/Local/UserApp/userapp.exe"), "MZ");
    vztest::WriteBytes(DriveC(std::string(kDesktop) + "/User App.lnk"),
                       ShortcutTo("C:\\users\\tester\\AppData\\Local\\UserApp\\userapp.exe"));
  }
  // Undoes SetUp in reverse order: the window goes before the thread registration, which goes
  // before the portal fixture.
  void TearDown() override {
    kit::DestroyWindow(window_);
    nbase::ThreadManager::UnregisterThread();
    PortalTest::TearDown();
  }
  // Pumps loop_ until the listener holds at least `count` broadcasts in total or 20 s pass, and
  // returns which came first. The count is cumulative across the test.
  bool HearBroadcasts(std::size_t count) {
    return loop_.RunUntil([&] { return listener_.Heard().size() >= count; }, 20s);
  }

  nbase::MessageLoop loop_{nbase::LoopContext::kProcessDefault};
  Listener listener_;
  HWND window_ = nullptr;
};

// The worker's first pass broadcasts lParam 1 and counts one pass. Only then are the catalogue
// request, the merged list, the cache and the update list checked.
TEST_F(InstallZedaRovTest, WorkerPassListsTheCataloguedProgramsWithTheirMainFiles) {
  auto scanner = std::make_shared<CInstallZedaRov>();
  ASSERT_TRUE(scanner->StartWorker());
  ASSERT_TRUE(HearBroadcasts(1));
  EXPECT_EQ(listener_.Heard(), std::vector<LPARAM>{1});
  ASSERT_TRUE(vztest::Eventually([&] { return scanner->PassCount() == 1; }));

  // The request: one batch of the three programs in walk order, keyed as the registry has them.
  const std::vector<std::string> requests = SoftInfoBodies();
  ASSERT_EQ(requests.size(), 1u);
  // The request keeps the registry's order and key paths: the 32-bit machine entry, then the
  // user's entry, then 演示软件. The install location is sent in %ProgramFiles% form.
  const Json::Value sent = ParseJson(requests[0])["softList"];
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["reg"].asString(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo32");
  EXPECT_EQ(sent[1]["reg"].asString(), "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UserApp");
  EXPECT_EQ(sent[2]["displayName"].asString(), "演示软件");
  EXPECT_EQ(sent[2]["displayVersion"].asString(), "1.2.3");
  EXPECT_EQ(sent[2]["installLocation"].asString(), "%ProgramFiles%\\DemoApp");

  // The merged list carries catalogue softids. Demo32 became 2002, and having no file it gets no
  // filePath and is the one entry reported.
  const Json::Value list = ParseJson(WideToUtf8(scanner->CopyInstalledList()))["softList"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["softid"].asInt(), 2002);
  EXPECT_FALSE(list[0].isMember("filePath"));
  EXPECT_EQ(list[1]["filePath"].asString(), "C:\\users\\tester\\AppData\\Local\\UserApp\\userapp.exe");
  EXPECT_EQ(list[2]["filePath"].asString(), "C:\\Program Files\\DemoApp\\demo.exe");
  EXPECT_EQ(ReportBodies(), std::vector<std::string>{R"({"report":[{"msg":"no main file","softId":2002}]})"});
  EXPECT_EQ(scanner->UpdateCount(), 1);  // 演示软件 1.2.3 against 1.2.10

  // Any listed softid answers true, even with an empty path as for 2002; a softid the list lacks
  // answers false.
  std::wstring path;
  EXPECT_TRUE(scanner->GetFilePathBySoftId(2001, path));
  EXPECT_EQ(path, L"C:\\Program Files\\DemoApp\\demo.exe");
  EXPECT_TRUE(scanner->GetFilePathBySoftId(2002, path));
  EXPECT_EQ(path, L"");
  EXPECT_FALSE(scanner->GetFilePathBySoftId(1001, path));

  // The cache keeps the catalogue's answer as it came, without the main files.
  const std::string cache = vztest::ReadBytes(program_->ProgramHost("data/zedarov/localCache.dat")).value_or("");
  // The cache is the BOM followed by the catalogue's JSON, three entries long.
  ASSERT_EQ(cache.substr(0, 3), kBom);
  EXPECT_EQ(ParseJson(cache.substr(3))["softList"].size(), 3u);
  EXPECT_EQ(cache.find("filePath"), std::string::npos);

  // Rescanning returns the update count and fills `updates` with the offered entries. It also
  // broadcasts again, this time with lParam 0.
  std::wstring updates;
  EXPECT_EQ(scanner->RescanForUpdates(updates), 1);
  const Json::Value offered = ParseJson(WideToUtf8(updates))["softList"];
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0]["softid"].asInt(), 2001);
  EXPECT_EQ(offered[0]["displayVersion"].asString(), "1.2.3");
  ASSERT_TRUE(HearBroadcasts(2));
  EXPECT_EQ(listener_.Heard(), (std::vector<LPARAM>{1, 0}));
  EXPECT_TRUE(scanner->StopWorker(10000));
}

// An empty catalogue answer empties the list and the count. What happens to the cache depends on
// its bytes: a cache with the BOM stays, BOM-less JSON is emptied, and text that is not JSON
// stays. Each ScanOnce broadcasts once, hence three.
TEST_F(InstallZedaRovTest, EmptyAnswerClearsTheListAndFollowsTheCacheRule) {
  struct Case {
    const char* what;
    std::string cacheBefore;
    std::string cacheAfter;
  };
  const std::string cached = R"({"softList":[{"softid":1}]})";
  const Case cases[] = {
      {"a cache written here stays", kBom + cached, kBom + cached},
      {"a cache the UTF-8 loader reads is emptied", cached, ""},
      {"a cache that is not JSON stays", "x", "x"},
  };
  for (const Case& c : cases) {
    const std::string cacheFile = program_->ProgramHost("data/zedarov/localCache.dat");
    vztest::WriteBytes(cacheFile, c.cacheBefore);
    // An answer that recognises nothing.
    devportal::PlanCatalogueReplies({{200, R"({"softList":[]})"}});
    CInstallZedaRov scanner;
    scanner.ScanOnce();
    EXPECT_EQ(scanner.CopyInstalledList(), L"") << c.what;
    EXPECT_EQ(scanner.UpdateCount(), 0) << c.what;
    EXPECT_EQ(vztest::ReadBytes(cacheFile).value_or("<none>"), c.cacheAfter) << c.what;
  }
  ASSERT_TRUE(HearBroadcasts(3));
}

// A body cut short, a body that is not JSON and a 500 status all leave the list empty and the
// count 0, and no report is sent.
TEST_F(InstallZedaRovTest, BrokenAnswersLeaveAnEmptyList) {
  const struct {
    const char* what;
    int status;
    std::string body;
  } cases[] = {
      {"cut short", 200, R"({"softList":[{"softid":2001,"name":"演)"},
      {"not JSON", 200, "<html>busy</html>"},
      {"server error", 500, "{}"},
  };
  for (const auto& c : cases) {
    devportal::PlanCatalogueReplies({{c.status, c.body}});
    CInstallZedaRov scanner;
    scanner.ScanOnce();
    // The merged list of a failed batch is empty: nothing reaches the main-file search or the count.
    EXPECT_EQ(scanner.CopyInstalledList(), L"") << c.what;
    EXPECT_EQ(scanner.UpdateCount(), 0) << c.what;
    EXPECT_TRUE(ReportBodies().empty()) << c.what;
  }
}

// Each newData item gains an "installed" of 1 or 0, and its keys come back sorted. For example,
// "demo 32 位" and "A User App" get 0, while items without a string name, such as {"id":7} and
// {"name":7}, get 1. An object-valued newData has its members treated as items. A newData that is
// neither array nor object comes back unchanged with true. Empty or unparsable text returns false
// and is left as it was.
TEST_F(InstallZedaRovTest, NameQueryAnswersFromTheRegistry) {
  struct Case {
    std::wstring query;
    bool ok;
    std::wstring answer;
  };
  const Case cases[] = {
      {L"{\"newData\":[{\"name\":\"演示软件 2\"},{\"name\":\"演示\"},{\"name\":\"demo 32 位\"},{\"name\":\"A User App\"},"
       L"{\"id\":7},{\"name\":7}]}",
       true,
       L"{\"newData\":[{\"installed\":1,\"name\":\"演示软件 2\"},{\"installed\":1,\"name\":\"演示\"},"
       L"{\"installed\":0,\"name\":\"demo 32 位\"},{\"installed\":0,\"name\":\"A User App\"},"
       L"{\"id\":7,\"installed\":1},{\"installed\":1,\"name\":7}]}"},
      {L"{\"newData\":{\"a\":{\"name\":\"User App\"}}}", true, L"{\"newData\":{\"a\":{\"installed\":1,\"name\":\"User App\"}}}"},
      {L"{\"newData\":5}", true, L"{\"newData\":5}"},
      {L"", false, L""},
      {L"{\"newData\":[", false, L"{\"newData\":["},
  };
  for (const Case& c : cases) {
    std::wstring query = c.query;
    EXPECT_EQ(CInstallZedaRov::CheckSoftInstalled(query), c.ok) << WideToUtf8(c.query);
    EXPECT_EQ(query, c.answer) << WideToUtf8(c.query);
  }
}

// The pass holds inside the registry walk, when the registry looks at a hive for the gHoldAt-th time, until the
// test lets it go.
std::promise<void>* gEntered = nullptr;
// Shared so the hook on the worker thread can wait on the same release the test sets.
std::shared_future<void> gRelease;
// Counts hook calls since HoldWalkAtLook reset it; atomic because the worker increments it while
// the test thread resets it.
std::atomic<int> gLooks{0};
// Which hook call, counting from 1, holds the walk.
int gHoldAt = 1;

// Installed as the readLive hook, it counts every call. On the gHoldAt-th call it signals gEntered
// and blocks the calling thread until gRelease is set. Each call reports kNoServer.
reg::LiveRegistry HoldWalk(const std::string& /*root*/, bool /*changed*/, reg::LiveHives& /*live*/) {
  if (gEntered != nullptr && ++gLooks == gHoldAt) {
    gEntered->set_value();
    gRelease.wait();
  }
  return reg::LiveRegistry::kNoServer;
}

// Must run before the worker starts, so the count begins at zero and the hook is in place for the
// first look.
void HoldWalkAtLook(int look, std::promise<void>& entered, std::promise<void>& release) {
  gEntered = &entered;
  gRelease = release.get_future().share();
  gLooks = 0;
  gHoldAt = look;
  reg::WineServerHooks hooks;
  hooks.readLive = &HoldWalk;
  reg::SetWineServerHooks(hooks);
}

// Removes the hook and clears gEntered; later hook calls then never hold.
void StopHolding() {
  reg::SetWineServerHooks({});
  gEntered = nullptr;
}

// Two scan requests made while a pass is held add a single further pass. After release the count
// reaches 2 and stays there.
TEST_F(InstallZedaRovTest, ScanRequestsDuringAPassGiveOneMorePass) {
  std::promise<void> entered;
  std::promise<void> release;
  HoldWalkAtLook(1, entered, release);

  auto scanner = std::make_shared<CInstallZedaRov>();
  ASSERT_TRUE(scanner->StartWorker());
  ASSERT_EQ(entered.get_future().wait_for(20s), std::future_status::ready);
  scanner->RequestScan();
  scanner->RequestScan();
  release.set_value();
  ASSERT_TRUE(vztest::Eventually([&] { return scanner->PassCount() == 2; }));
  // A third pass would start at once; give it time to show.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(scanner->PassCount(), 2);
  EXPECT_TRUE(scanner->StopWorker(10000));
  StopHolding();
}

TEST_F(InstallZedaRovTest, AStopDuringTheWalkSendsNoCatalogueRequest) {
  // Held where the walk reaches the user's key: the machine's 32-bit programs are found by then.
  std::promise<void> entered;
  std::promise<void> release;
  HoldWalkAtLook(2, entered, release);
  auto scanner = std::make_shared<CInstallZedaRov>();
  ASSERT_TRUE(scanner->StartWorker());
  ASSERT_EQ(entered.get_future().wait_for(20s), std::future_status::ready);
  // The process's end: the stop event is set, and the worker is waited for as it finishes the pass.
  std::future<bool> stopped = std::async(std::launch::async, [&] { return scanner->StopWorker(20000); });
  // Waiting for the stop flag before release makes sure the walk sees it as soon as it resumes.
  ASSERT_TRUE(vztest::Eventually([&] { return scanner->IsStopping(); }));
  release.set_value();
  EXPECT_TRUE(stopped.get());
  // With the stop seen before the walk ended, no catalogue request was sent, no pass was counted
  // and the list stayed empty.
  EXPECT_EQ(SoftInfoBodies(), std::vector<std::string>{});
  EXPECT_EQ(scanner->PassCount(), 0);
  EXPECT_EQ(scanner->CopyInstalledList(), L"");
  StopHolding();
}

}  // namespace
}  // namespace software
