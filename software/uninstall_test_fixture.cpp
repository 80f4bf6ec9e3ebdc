/*
 * Helpers write Uninstall keys and rewrite key times in a hive file; the UninstallTest fixture
 * drives the manager against a real window. The suite initializes curl and starts one client
 * service portal shared by all its tests. Each test aims the portal, registers the test thread as
 * the UI thread, creates a window whose procedure records the three uninstall messages, starts the
 * misc thread and creates the manager, in that order. TearDown stops the manager's worker before
 * taking the rest down. Tests advance through RunUntil, which runs the loop while they poll the
 * recorded messages.
 */
#include "software/uninstall_test_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "devportal/service/client_service_routes.h"
#include "foundation/config/product_settings.h"
#include "foundation/net/curl_global.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/thread_manager.h"
#include "foundation/messages/window_messages.h"
#include "testing/file_helpers.h"

namespace uninstall_test {

namespace reg = platform::registry;

std::unique_ptr<service::testing::ClientServicePortal> UninstallTest::portal_;

RegValue Text(const std::wstring& name, const std::wstring& text) {
  return {name, reg::REG_SZ, reg::RegStringToBytes(text)};
}

// A DWORD's four bytes, least significant first: 524288 (0x00080000) gives 00 00 08 00.
RegValue Number(const std::wstring& name, std::uint32_t n) {
  return {name, reg::REG_DWORD,
          {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff), static_cast<char>((n >> 16) & 0xff),
           static_cast<char>(n >> 24)}};
}

// view is OR'd into the access mask so the key lands in the chosen WOW64 view. A failed ASSERT
// returns from here early and fails the test.
void WriteProgram(reg::HKEY root, const std::wstring& subKey, const std::vector<RegValue>& values, reg::REGSAM view) {
  reg::HKEY key{};
  ASSERT_EQ(reg::RegCreateKeyExW(root, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + subKey, 0,
                                 reg::KEY_ALL_ACCESS | view, &key, nullptr),
            0u);
  for (const RegValue& value : values) {
    ASSERT_EQ(reg::RegSetValueExW(key, value.name, value.type,
                                  reinterpret_cast<const std::uint8_t*>(value.bytes.data()),
                                  static_cast<std::uint32_t>(value.bytes.size())),
              0u);
  }
  reg::RegCloseKey(key);
}

// Converts seconds since 1970 to a FILETIME by adding the 11644473600 seconds between 1601 and
// 1970 and scaling to 100 ns ticks, then writes it as lower-case hex without a prefix. Each key
// header whose bracketed path ends in keySuffix gets the seconds after its bracket. Each "#time="
// line inside such a key gets the hex.
void SetKeyTime(const std::string& hiveHost, const std::string& keySuffix, std::int64_t secondsSince1970) {
  const std::optional<std::string> text = vztest::ReadBytes(hiveHost);
  ASSERT_TRUE(text.has_value());
  const std::uint64_t fileTime = (static_cast<std::uint64_t>(secondsSince1970) + 11644473600ULL) * 10000000ULL;
  char hex[32];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(fileTime));
  std::istringstream in(*text);
  std::string out;
  std::string line;
  bool inKey = false;
  int changed = 0;
  while (std::getline(in, line)) {
    // A line starting with '[' opens a key, and the last ']' ends its path, so the suffix test
    // ignores what follows it. "Uninstall\\\\Big" matches that key but not one ending in
    // "Uninstall\\\\Bigger".
    if (!line.empty() && line[0] == '[') {
      const std::size_t close = line.rfind(']');
      inKey = close != std::string::npos && close >= keySuffix.size() &&
              line.compare(close - keySuffix.size(), keySuffix.size(), keySuffix) == 0;
      // Whatever followed the bracket is dropped before the seconds are appended.
      if (inKey) line = line.substr(0, close + 1) + " " + std::to_string(secondsSince1970);
    } else if (inKey && line.rfind("#time=", 0) == 0) {
      line = std::string("#time=") + hex;
      ++changed;
    }
    out += line + "\n";
  }
  // Zero means no key matched, or no matched key had a #time line.
  ASSERT_GT(changed, 0) << keySuffix;
  // A new file, as another process's save would be: the registry reads it again.
  vztest::WriteBytes(hiveHost + ".new", out);
  // The finished text replaces the hive by rename instead of being written into it in place.
  std::filesystem::rename(hiveHost + ".new", hiveHost);
}

// curl is initialized before the portal starts; the portal lives for the whole suite and is shared
// by its tests.
void UninstallTest::SetUpTestSuite() {
  ASSERT_TRUE(CurlGlobalInit());
  portal_ = std::make_unique<service::testing::ClientServicePortal>("uninstall-test-");
  ASSERT_TRUE(portal_->Start());
}

void UninstallTest::TearDownTestSuite() { portal_.reset(); }

void UninstallTest::SetUp() {
  program_ = std::make_unique<vztest::FakeProgramFolder>();
  // Points this test's client service calls at the suite's portal.
  portal_->AimClientService();

  ASSERT_TRUE(nbase::ThreadManager::RegisterThread(UI_THREAD_ID));
  // Other messages are ignored with 0. For an entry message, wParam carries an UninstallEntry
  // pointer, and the entry is copied into the record at once.
  kit::WindowProc proc = [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_ZEDAROV_UNINSTALL_ENTRY && message != WM_ZEDAROV_UNINSTALL_SCAN_DONE &&
        message != WM_ZEDAROV_UNINSTALL_RESULT) {
      return 0;
    }
    Heard heard{message, wParam, lParam, {}};
    if (message == WM_ZEDAROV_UNINSTALL_ENTRY) heard.entry = *reinterpret_cast<const UninstallEntry*>(wParam);
    // The lock guards heard_ against HeardSoFar, which copies it under the same lock.
    std::lock_guard lock(heardLock_);
    heard_.push_back(std::move(heard));
    return 0;
  };
  window_ = kit::CreateWindowHandle({L"DovuVoziduz", L"澄川软件管家", proc, true});
  ASSERT_NE(window_, nullptr);
  misc_ = std::make_unique<MiscThread>("Global Misc Thread", MISC_THREAD_ID);
  ASSERT_TRUE(misc_->Start());
  misc_->WaitUntilStarted();
  manager_ = std::make_shared<CUninstallZedaRov>();
}

void UninstallTest::TearDown() {
  if (manager_) {
    // The wait is bounded to 30 s, and a false result fails the test.
    EXPECT_TRUE(manager_->StopWorker(std::chrono::seconds(30)));
  }
  misc_.reset();
  kit::DestroyWindow(window_);
  nbase::ThreadManager::UnregisterThread();
  foundation::ClearProductSettingOverrides();
  manager_.reset();
  program_.reset();
}

bool UninstallTest::RunUntil(const std::function<bool()>& done, int seconds) {
  return loop_.RunUntil(done, std::chrono::seconds(seconds));
}

// The pass count is read before Start, so the condition needs a pass counted after it. The
// scan-done check accepts any scan-done message recorded so far.
bool UninstallTest::StartAndScan() {
  const std::int32_t before = manager_->PassCount();
  manager_->Start(window_);
  return RunUntil([&] { return manager_->PassCount() > before && !HeardOf(WM_ZEDAROV_UNINSTALL_SCAN_DONE).empty(); });
}

std::vector<Heard> UninstallTest::HeardSoFar() {
  std::lock_guard lock(heardLock_);
  return heard_;
}

// Works on a snapshot, so moving records out of it leaves heard_ intact.
std::vector<Heard> UninstallTest::HeardOf(UINT message) {
  std::vector<Heard> picked;
  for (Heard& heard : HeardSoFar()) {
    if (heard.message == message) picked.push_back(std::move(heard));
  }
  return picked;
}

std::vector<std::pair<WPARAM, LPARAM>> UninstallTest::Results() {
  std::vector<std::pair<WPARAM, LPARAM>> results;
  for (const Heard& heard : HeardOf(WM_ZEDAROV_UNINSTALL_RESULT)) results.emplace_back(heard.wParam, heard.lParam);
  return results;
}

// The index is the first match's position in a fresh copy of the list, and the entry's identity is
// passed along with it.
int UninstallTest::UninstallByName(const std::wstring& displayName) {
  const std::vector<UninstallEntry> entries = manager_->CopyEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].displayName != displayName) continue;
    manager_->Uninstall(static_cast<int>(i), IdentityOf(entries[i]));
    return static_cast<int>(i);
  }
  return -1;
}

// at() throws std::out_of_range if a report call lacks a "detail" parameter. Sorting makes
// comparisons independent of arrival order.
std::vector<std::string> UninstallTest::ReportDetails() {
  std::vector<std::string> details;
  for (const devportal::ClientServiceCall& call : devportal::ClientServiceCalls()) {
    if (call.path == "zqrclient/reportlog") details.push_back(call.params.at("detail"));
  }
  std::sort(details.begin(), details.end());
  return details;
}

// Waits for at least count reports, so extra ones do not keep it waiting.
bool UninstallTest::RunUntilReports(std::size_t count) {
  return RunUntil([&] { return ReportDetails().size() >= count; });
}

}  // namespace uninstall_test
