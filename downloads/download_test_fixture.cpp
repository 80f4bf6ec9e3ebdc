/*
 * Sets up a test portal once per suite that serves package files over TLS from its "packages"
 * folder. Each test gets a fake program folder, the shell in recording mode, a registered UI
 * thread and a window whose procedure records progress, failed and count messages in heard_ under
 * heardLock_. That procedure also passes each progress text back to the manager. Helpers pump
 * loop_ until a condition holds, then read the recorded messages, the reported usage-event details
 * and the contents of the download folder.
 */
#include "downloads/download_test_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "devportal/service/client_service_routes.h"
#include "downloads/soft_task_state.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/curl_global.h"
#include "foundation/vqjson/document.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/thread_manager.h"
#include "platform/fs/path_map.h"
#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "foundation/messages/window_messages.h"

namespace downloads_test {

std::unique_ptr<service::testing::ClientServicePortal> DownloadTest::portal_;

void DownloadTest::SetUpTestSuite() {
  ASSERT_TRUE(CurlGlobalInit());
  // The "packages" folder is created before Start, so ServePackage can always write into it.
  portal_ = std::make_unique<service::testing::ClientServicePortal>("downloads-test-");
  std::filesystem::create_directories(portal_->root() / "packages");
  ASSERT_TRUE(portal_->Start());
}

void DownloadTest::TearDownTestSuite() { portal_.reset(); }

void DownloadTest::SetUp() {
  program_ = std::make_unique<vztest::FakeProgramFolder>();
  portal_->AimClientService();
  platform::SetShellRecordingForTesting(true);
  // The returned calls are dropped, so a test sees only the shell calls made after this point.
  platform::TakeRecordedShellCalls();

  // The thread is registered before the window and the manager exist, which are created right
  // after.
  ASSERT_TRUE(nbase::ThreadManager::RegisterThread(UI_THREAD_ID));
  kit::WindowProc proc = [this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    Heard heard;
    heard.message = message;
    heard.wParam = wParam;
    if (message == WM_ZEDAROV_DOWNLOAD_PROGRESS) {
      // For this message wParam carries a pointer to a wide string; the text is copied out. If it
      // does not parse, softId, state and progress keep their defaults (0, -1, 0).
      heard.text = *reinterpret_cast<const std::wstring*>(wParam);
      VqJsonEx::Document document;
      if (document.Parse(heard.text)) {
        heard.softId = document.Find(L"softid").GetInt();
        heard.state = document.Find(L"state").GetInt();
        heard.progress = document.Find(L"progress").GetInt();
      }
      // The same text goes to the manager's UpdateState, so its task state follows each progress
      // message.
      manager_->UpdateState(heard.text);
    } else if (message == WM_ZEDAROV_DOWNLOAD_FAILED) {
      // For FAILED, wParam is the soft id itself and not a pointer.
      heard.softId = static_cast<std::int32_t>(wParam);
    } else if (message != WM_ZEDAROV_DOWNLOAD_COUNT) {
      // Messages other than progress, failed and count are answered but not recorded; a count
      // keeps only its message and wParam.
      return 0;
    }
    // heard_ is read through HeardSoFar under the same lock.
    std::lock_guard lock(heardLock_);
    heard_.push_back(std::move(heard));
    return 0;
  };
  window_ = kit::CreateWindowHandle({L"DovuVoziduz", L"澄川软件管家", proc, true});
  ASSERT_NE(window_, nullptr);
  manager_ = std::make_shared<CDownloadTaskMgr>();
  manager_->SetOwnerWindow(window_);
  manager_->SetRescanRequest([this] { ++rescans_; });
  manager_->SetIconRequest([](const std::wstring&, std::int32_t) {});
  // folder_ is the base for PackageHost and FolderEntries.
  ASSERT_TRUE(CDownloadTaskMgr::GetDefaultDownloadDir(folder_));
}

void DownloadTest::TearDown() {
  // Every task ends before its window and folders go.
  EXPECT_TRUE(RunUntil([this] { return manager_->IsIdle(); }, 60));
  kit::DestroyWindow(window_);
  nbase::ThreadManager::UnregisterThread();
  platform::SetShellRecordingForTesting(false);
  // Setting overrides are cleared so that they do not carry into the next test.
  foundation::ClearProductSettingOverrides();
  manager_.reset();
  program_.reset();
}

void DownloadTest::ServePackage(const std::string& name, const std::string& bytes) {
  // trunc means that serving a name again replaces the earlier bytes.
  std::ofstream(portal_->root() / "packages" / name, std::ios::binary | std::ios::trunc) << bytes;
}

std::wstring DownloadTest::TaskJson(int softId, const std::string& fileName, const std::string& url,
                                    const std::string& extra) {
  // Arguments are inserted as is, without escaping: TaskJson(5, "a.exe", "u") gives
  // {"softid":5,"filename":"a.exe","downurl":"u","softname":"演示 5","filelogo":""}.
  return platform::text::Utf8ToWide("{\"softid\":" + std::to_string(softId) + ",\"filename\":\"" + fileName +
                                    "\",\"downurl\":\"" + url + "\",\"softname\":\"演示 " + std::to_string(softId) +
                                    "\",\"filelogo\":\"\"" + extra + "}");
}

bool DownloadTest::RunUntil(const std::function<bool()>& done, int seconds) {
  // Pumping loop_ is what lets the window procedure run and record messages while the test waits.
  return loop_.RunUntil(done, std::chrono::seconds(seconds));
}

bool DownloadTest::RunUntilEnded(std::int32_t softId, int seconds) {
  return RunUntil(
      [&] {
        for (const auto& [state, progress] : StatesOf(softId)) {
          // States 0, 3 and 6 end a task, but the wait also needs the manager idle. The -6 that
          // stands for FAILED is not among them.
          if (state == 0 || state == 3 || state == 6) return manager_->IsIdle();
        }
        return false;
      },
      seconds);
}

std::vector<Heard> DownloadTest::HeardSoFar() {
  std::lock_guard lock(heardLock_);
  // A copy is returned, so callers iterate without holding the lock.
  return heard_;
}

std::vector<std::pair<int, int>> DownloadTest::StatesOf(std::int32_t softId) {
  std::vector<std::pair<int, int>> states;
  for (const Heard& heard : HeardSoFar()) {
    if (heard.softId != softId) continue;
    if (heard.message == WM_ZEDAROV_DOWNLOAD_PROGRESS) states.emplace_back(heard.state, heard.progress);
    // A FAILED message becomes (-6, 0) and keeps its place in the order heard.
    if (heard.message == WM_ZEDAROV_DOWNLOAD_FAILED) states.emplace_back(-6, 0);
  }
  return states;
}

std::vector<std::string> DownloadTest::ReportDetails() {
  std::vector<std::string> details;
  for (const devportal::ClientServiceCall& call : devportal::ClientServiceCalls()) {
    // at() throws if a reportlog call has no "detail" parameter.
    if (call.path == "zqrclient/reportlog") details.push_back(call.params.at("detail"));
  }
  // Each event travels on a thread of its own, so they arrive in any order.
  std::sort(details.begin(), details.end());
  return details;
}

std::string DownloadTest::PackageHost(const std::string& name) const {
  // If there is no host path, the result is an empty string; with an empty name it is the folder
  // itself.
  return platform::fs::ToHostPath(folder_ + platform::text::Utf8ToWide(name)).value_or("");
}

std::vector<std::string> DownloadTest::FolderEntries() const {
  std::vector<std::string> names;
  const std::filesystem::path folder = PackageHost("");
  // A download folder that does not exist yet gives an empty list.
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace downloads_test
