// A real Windows program under Wine, uninstalled from its row of the page in a real window: the loading box shows
// while its own uninstaller runs, and afterwards the program, its row and its files are gone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/path_map.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/process_list.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text_testing.h"
#include "foundation/helpers/text_helpers.h"
#include "foundation/messages/window_messages.h"
#include "kit/comp/dialog_responders.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/thread_manager.h"
#include "kit/windows/foreign_window.h"
#include "platform/text/text.h"
#include "shell/uninstall_item.h"
#include "software/uninstall_zedarov.h"
#include "shell/bitmap_control.h"
#include "shell/uninstall_page_test_fixture.h"
#include "testing/file_helpers.h"

namespace uninstall_page_test {
namespace {

namespace reg = platform::registry;
using namespace std::chrono_literals;

constexpr wchar_t kDemoToolKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VzDemoTool";
constexpr std::uint32_t kInstallerWait = 300000;

std::optional<std::wstring> ReadMachineText(const wchar_t* key_path, const wchar_t* name) {
  return reg::ReadRegistryTextForTest(reg::HKEY_LOCAL_MACHINE, key_path, name);
}

constexpr std::int64_t kDay = 24 * 60 * 60;

std::vector<std::wstring> Names(std::initializer_list<const wchar_t*> names) { return {names.begin(), names.end()}; }

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

constexpr char kConfirmTitle[] = "VzDemoTool Uninstall: Confirmation";
constexpr char kCompletedTitle[] = "VzDemoTool Uninstall: Completed";

// The NSIS dialog's button at the right of its bottom row ("Uninstall", then "Close").
ui::CPoint NextButtonOf(const kit::test::ForeignWindow& window) {
  return {window.screen_rect.right - 58, window.screen_rect.bottom - 22};
}

// Whether the uninstaller the page started (not the copy it hands its work to) still runs.
bool UninstallerStarted() {
  for (const platform::ProcessEntry& process : platform::ListProcesses()) {
    const std::vector<std::string> arguments = platform::ProcessArguments(process.pid);
    if (!arguments.empty() && arguments[0].ends_with("VzDemoTool\\uninstall.exe")) return true;
  }
  return false;
}

class UninstallPageWineTest : public PageTest {
 protected:
  bool RealInput() const override { return true; }

  static std::string WhyNot() {
    if (const std::optional<std::string> why = vztest::WineUnavailable()) return *why;
    if (std::string(VZ_WINDOWS_PROBE).empty()) return "the Windows test program was not built (MinGW-w64 missing)";
    return {};
  }
  // The test's own Wine prefix as the Windows root, the uninstaller's wait bounded.
  void UseOwnPrefix() {
    prefix_ = std::make_unique<vztest::TestWinePrefix>();
    ASSERT_EQ(prefix_->problem(), "");
    manager_->SetUninstallerWaitBound(30s);
  }
  // A Windows program at C:\App\<key>\un.exe standing in for the program's uninstaller; its command. After
  // `delay_seconds` it deletes the program's key as an uninstaller does (when `removes`), or gives up.
  static std::wstring WriteUninstaller(const std::wstring& key, bool removes, int delay_seconds = 0) {
    const std::wstring program = L"C:\\App\\" + key + L"\\un.exe";
    const std::string host = platform::fs::ToHostPath(program).value_or("");
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(VZ_WINDOWS_PROBE, host);
    const std::wstring then = removes ? L"regdelete 32 \"" + std::wstring(kUninstallKey) + key + L"\"" : L"exit 2";
    return L"\"" + program + L"\" later " + std::to_wstring(delay_seconds * 1000) + L" " + then;
  }

  std::unique_ptr<vztest::TestWinePrefix> prefix_;
};

// The demo tool's own uninstaller, clicked through as a user does while another Windows program of the prefix stays
// open: it copies itself to the temporary folder, starts the copy in a session of its own and ends; the copy asks
// first. The row shows the uninstall running all the while, and the program goes from its row once the copy has
// removed it and been closed.
TEST_F(UninstallPageWineTest, ARealUninstallerClickedThroughIsWaitedForWhileTheRowShowsIt) {
  if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(std::string(VZ_DEMO_TOOL_SETUP).empty()) << "the demo installers were not built (makensis missing)";
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  platform::ProcessOptions options;
  options.group = platform::ChildGroup::kOwn;
  platform::Process installer =
      platform::Process::Start(platform::BuildCommandLine(platform::fs::FromHostPath(VZ_DEMO_TOOL_SETUP), {L"/S"}),
                               options);
  ASSERT_TRUE(installer);
  ASSERT_EQ(installer.WaitWithGroup(kInstallerWait), platform::WaitResult::kSignaled);
  ASSERT_EQ(installer.ExitCode(), 0u);
  const std::string installed = prefix.Host("drive_c/Program Files/VzDemoTool/readme.txt");
  ASSERT_TRUE(vztest::Exists(installed));
  ASSERT_EQ(ReadMachineText(kDemoToolKey, L"UninstallString"), L"\"C:\\Program Files\\VzDemoTool\\uninstall.exe\"");
  // Another Windows program of the prefix, with a window of its own, open until the end.
  platform::Process other = platform::Process::Start(L"C:\\windows\\system32\\notepad.exe");
  ASSERT_TRUE(other);
  ASSERT_TRUE(RunUntil([] { return kit::test::FindForeignWindow("Untitled - Notepad").has_value(); }, 120));

  ASSERT_TRUE(OpenAndScan());
  UninstallItem* row = RowNamed(kDemoTool);
  ASSERT_NE(row, nullptr);
  // The icon of its uninstaller, the file its uninstall command names.
  auto* icon = dynamic_cast<BitmapControl*>(Find(L"control_img", row));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->HasBitmap());

  ClickAt(ActionOf(row));
  ASSERT_TRUE(IsShown(L"hbox_loading", RowNamed(kDemoTool)));
  for (UninstallItem* each : Rows()) EXPECT_FALSE(ActionOf(each)->IsEnabled());
  ExpectShowsItsPaint();

  // The copy asks; the uninstaller that was started has ended by now.
  std::optional<kit::test::ForeignWindow> asking;
  ASSERT_TRUE(RunUntil([&] { return (asking = kit::test::FindForeignWindow(kConfirmTitle)).has_value(); }, 120))
      << "the uninstaller never asked";
  ASSERT_TRUE(RunUntil([] { return !UninstallerStarted(); }, 60));
  // Long enough for a result that came as soon as the started uninstaller ended.
  loop_.RunUntil([] { return false; }, 3s);
  EXPECT_TRUE(IsShown(L"hbox_loading", RowNamed(kDemoTool))) << "the page took the uninstall as ended while it asked";
  EXPECT_TRUE(vztest::Exists(installed));

  kit::test::ClickForeignWindow(*asking, NextButtonOf(*asking));
  std::optional<kit::test::ForeignWindow> done;
  ASSERT_TRUE(RunUntil([&] { return (done = kit::test::FindForeignWindow(kCompletedTitle)).has_value(); }, 120))
      << "the uninstaller never finished";
  EXPECT_TRUE(IsShown(L"hbox_loading", RowNamed(kDemoTool))) << "the page took the uninstall as ended while it showed";
  kit::test::ClickForeignWindow(*done, NextButtonOf(*done));
  ASSERT_TRUE(RunUntilIdleRows(600));
  for (const std::wstring& name : RowNames()) EXPECT_NE(name, kDemoTool);
  EXPECT_FALSE(vztest::Exists(installed));
  EXPECT_FALSE(ReadMachineText(kDemoToolKey, L"DisplayName").has_value());
  ExpectShowsItsPaint();
  EXPECT_EQ(other.ExitCode(), platform::STILL_ACTIVE) << "the other program stays open";
}

// An uninstall from a row: the row shows its loading box and every action waits until the result; success takes
// the program out of the rows and the counts, failure leaves everything and gives the buttons back.
TEST_F(UninstallPageWineTest, UninstallFromARowShowsItsProgressAndItsOutcome) {
  if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(UseOwnPrefix());
  const std::int64_t now = Now();
  WritePrograms({
      {.name = L"Removable", .estimated_size_kb = 1000, .written = now - 1 * kDay,
       .uninstall = WriteUninstaller(L"Removable", true, 1)},
      {.name = L"Stubborn", .estimated_size_kb = 3000, .written = now - 2 * kDay,
       .uninstall = WriteUninstaller(L"Stubborn", false)},
      {.name = L"Bystander", .estimated_size_kb = 5000, .written = now - 3 * kDay},
  });
  ASSERT_TRUE(OpenAndScan());
  ASSERT_EQ(TextOf(L"opt_uninstall_all"), L"全部(3)");

  ClickAt(ActionOf(RowNamed(L"Removable")));
  UninstallItem* acting = RowNamed(L"Removable");
  EXPECT_TRUE(IsShown(L"hbox_loading", acting));
  EXPECT_FALSE(IsShown(L"hbox_label", acting));
  for (UninstallItem* row : Rows()) {
    EXPECT_FALSE(ActionOf(row)->IsEnabled()) << platform::text::WideToUtf8(row->GetName());
  }
  EXPECT_FALSE(IsShown(L"hbox_loading", RowNamed(L"Stubborn")));
  ASSERT_TRUE(RunUntilIdleRows());
  EXPECT_EQ(RowNames(), Names({L"Stubborn", L"Bystander"}));
  EXPECT_EQ(TextOf(L"opt_uninstall_all"), L"全部(2)");
  EXPECT_EQ(TextOf(L"lbl_soft_count"), L"2");
  EXPECT_EQ(TextOf(L"lbl_soft_size"), FormatSizeText(8000000));
  EXPECT_EQ(form_->UpdateListLoads(), 1);

  ClickAt(ActionOf(RowNamed(L"Stubborn")));
  ASSERT_TRUE(RunUntilIdleRows());
  EXPECT_EQ(RowNames(), Names({L"Stubborn", L"Bystander"}));
  for (UninstallItem* row : Rows()) {
    EXPECT_TRUE(IsShown(L"hbox_label", row));
    EXPECT_FALSE(IsShown(L"hbox_loading", row));
  }
  EXPECT_EQ(form_->UpdateListLoads(), 1);
  ASSERT_TRUE(RunUntilReports(2));
  EXPECT_EQ(ReportDetails(), (std::vector<std::string>{MakeUninstallReportJson(L"Removable", 1, L"uninstall_success"),
                                                       MakeUninstallReportJson(L"Stubborn", 2, L"uninstall_error")}));
}

// A rescan while an uninstall runs: the new rows keep the action's state until its result arrives.
TEST_F(UninstallPageWineTest, ARescanDuringAnUninstallKeepsTheActionsStateUntilItsResult) {
  if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(UseOwnPrefix());
  const std::int64_t now = Now();
  WritePrograms({
      {.name = L"Slow", .written = now - 1 * kDay, .uninstall = WriteUninstaller(L"Slow", true, 3)},
      {.name = L"Other", .written = now - 2 * kDay},
  });
  ASSERT_TRUE(OpenAndScan());
  ClickAt(ActionOf(RowNamed(L"Slow")));
  ASSERT_TRUE(Rescan());
  ASSERT_EQ(RowNames(), Names({L"Slow", L"Other"}));
  for (UninstallItem* row : Rows()) {
    EXPECT_FALSE(ActionOf(row)->IsEnabled()) << platform::text::WideToUtf8(row->GetName());
  }
  EXPECT_TRUE(IsShown(L"hbox_loading", RowNamed(L"Slow")));
  EXPECT_FALSE(IsShown(L"hbox_loading", RowNamed(L"Other")));
  ASSERT_TRUE(RunUntilIdleRows());
  EXPECT_EQ(RowNames(), Names({L"Other"}));
  EXPECT_EQ(TextOf(L"opt_uninstall_all"), L"全部(1)");
}


// One action at a time, whatever asks for a second: an uninstall the user starts from another row while the
// leftover question is open keeps the clean from starting when the question is answered, and a row's request
// arriving while an uninstall runs starts nothing. Each uninstall started is reported once.
TEST_F(UninstallPageWineTest, ASecondActionWhileOneRunsStartsNothing) {
  if (const std::string why = WhyNot(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(UseOwnPrefix());
  const std::int64_t now = Now();
  WritePrograms({
      {.name = L"Slow", .written = now - 1 * kDay, .uninstall = WriteUninstaller(L"Slow", true, 2)},
      // Slow and failing: the list is read again only once it has ended.
      {.name = L"Other", .written = now - 2 * kDay, .uninstall = WriteUninstaller(L"Other", false, 1)},
  });
  WriteLeftovers();
  const std::string settings = LeftoverSettingsHost();
  ASSERT_TRUE(OpenAndScan());
  // Every task the list started has ended once the background thread comes to a task posted after them.
  const auto background_done = [&] {
    auto done = std::make_shared<std::atomic<bool>>(false);
    nbase::ThreadManager::PostTask(MISC_THREAD_ID, [done] { done->store(true); });
    return RunUntil([&] { return done->load(); }, 60);
  };

  // While the question about the leftovers is open, the user starts Other's uninstall from its row.
  kit::test::SetMessageBoxResponder([&](const std::wstring&, const std::wstring&, UINT) {
    ClickAt(ActionOf(RowNamed(L"Other")));
    return IDYES;
  });
  ClickAt(ActionOf(RowNamed(kLeftoverDemo)));
  EXPECT_EQ(kit::test::MessageBoxCalls().size(), 1u);
  ASSERT_TRUE(RunUntilIdleRows());
  ASSERT_TRUE(background_done());
  ASSERT_TRUE(RunUntilReports(1));
  EXPECT_EQ(ReportDetails(), std::vector<std::string>{MakeUninstallReportJson(L"Other", 2, L"uninstall_error")})
      << "the uninstall started during the question, once";
  EXPECT_TRUE(vztest::Exists(settings + "/settings.ini")) << "the clean started on top of it";
  EXPECT_EQ(RowNames(), Names({L"Slow", L"Other", kLeftoverDemo, kDemoTool}));

  ClickAt(ActionOf(RowNamed(L"Slow")));
  kit::SendMessage(form_hwnd_, WM_ZEDAROV_UNINSTALL_SOFT, static_cast<WPARAM>(RowNamed(L"Other")->GetEntryIndex()),
                   0);
  EXPECT_TRUE(IsShown(L"hbox_loading", RowNamed(L"Slow")));
  EXPECT_FALSE(IsShown(L"hbox_loading", RowNamed(L"Other")));
  ASSERT_TRUE(RunUntilIdleRows());
  ASSERT_TRUE(background_done());
  ASSERT_TRUE(RunUntilReports(2));
  EXPECT_EQ(ReportDetails(), (std::vector<std::string>{MakeUninstallReportJson(L"Other", 2, L"uninstall_error"),
                                                       MakeUninstallReportJson(L"Slow", 1, L"uninstall_success")}))
      << "the request that came while Slow's ran started Other's again";
  EXPECT_EQ(RowNames(), Names({L"Other", kLeftoverDemo, kDemoTool}))
      << "the list read again after an uninstall holds what is installed and the leftovers";
}

}  // namespace
}  // namespace uninstall_page_test
