// The uninstall tab of the main window as the program runs it: the service start's scan of the Windows root fills
// the page, and the page's clicks, sort box, details panel and rescan reach it through the main window's handlers,
// driven with the real pointer on the test's X server.
#include <gmock/gmock.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/download_task_mgr.h"
#include "foundation/config/product_settings.h"
#include "foundation/messages/window_messages.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/windows/combo_drop_wnd.h"
#include "platform/text/text.h"
#include "shell/cef_form_test_fixture.h"
#include "shell/uninstall_item.h"
#include "shell/uninstall_page.h"
#include "testing/file_helpers.h"

namespace cef_form_test {
namespace {

using ::testing::ElementsAre;

struct Program {
  std::string name;  // ASCII, so the hive needs no escapes
  int size_kb;
};

// The machine's Uninstall keys as Wine writes them.
void WriteHives(const std::string& windows_root, const std::vector<Program>& programs) {
  std::ofstream system(windows_root + "/system.reg", std::ios::binary | std::ios::trunc);
  system << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
  for (const Program& program : programs) {
    system << "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\" << program.name
           << "] 1797422671\n\"DisplayName\"=\"" << program.name << "\"\n\"DisplayVersion\"=\"1.0\"\n"
           << "\"EstimatedSize\"=dword:" << std::hex << program.size_kb << std::dec << "\n"
           << "\"InstallLocation\"=\"C:\\\\Program Files\\\\" << program.name << "\"\n"
           << "\"UninstallString\"=\"\\\"C:\\\\Program Files\\\\" << program.name << "\\\\uninst.exe\\\" /S\"\n\n";
  }
  std::ofstream(windows_root + "/user.reg", std::ios::binary | std::ios::trunc)
      << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";
}

class UninstallTabTest : public CefFormTest {
 protected:
  void OpenWith(const std::vector<Program>& programs) {
    WriteHives(program_->WindowsRootHost(), programs);
    ASSERT_NO_FATAL_FAILURE(Open());
    auto driver = std::make_unique<PointDriver>(form_);
    point_driver_ = driver.get();
    driver_ = std::move(driver);
  }
  std::vector<std::wstring> RowNames() const {
    std::vector<std::wstring> names;
    auto* list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"uninstall_list"));
    if (!list) return names;
    for (std::size_t i = 0; i < list->GetCount(); ++i) {
      auto* row = dynamic_cast<UninstallItem*>(list->GetItemAt(i));
      if (!row || !row->IsVisible()) continue;
      row->BuildParts();  // as when it is scrolled to: a row builds what it shows when it first paints
      auto* label = dynamic_cast<ui::Label*>(row->FindSubControl(L"label_name"));
      names.push_back(label ? label->GetText() : L"");
    }
    return names;
  }
  UninstallItem* Row(std::size_t index) const {
    auto* list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"uninstall_list"));
    return list ? dynamic_cast<UninstallItem*>(list->GetItemAt(index)) : nullptr;
  }
  std::wstring Text(const wchar_t* name) const {
    auto* label = dynamic_cast<ui::Label*>(form_->FindControl(name));
    return label ? label->GetText() : L"<none>";
  }
  bool ScanDone() const { return Visible(L"btn_rescan"); }

  PointDriver* point_driver_ = nullptr;
};

TEST_F(UninstallTabTest, TheScanFillsThePageAndItsControlsActThroughTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({{"Alpha", 2048}, {"Bravo", 900000}, {"Charlie", 4096}}));
  driver_->Click(L"opt_uninstall");
  ASSERT_TRUE(Visible(L"main_uninstall"));
  ASSERT_TRUE(RunUntil([&] { return ScanDone() && RowNames().size() == 3; })) << "the scan's rows never arrived";
  EXPECT_EQ(Text(L"lbl_soft_count"), L"3");
  EXPECT_EQ(Text(L"opt_uninstall_all"), L"全部(3)");

  // A filter click reaches the page, and the search box of the head bar is reset after it.
  driver_->Click(L"opt_uninstall_error");
  EXPECT_TRUE(RowNames().empty());
  driver_->Click(L"opt_uninstall_all");
  EXPECT_EQ(RowNames().size(), 3u);

  // The sort box's selection reaches the page through the root's select event.
  driver_->Click(L"combo_uninstall_sort");
  auto* drop = dynamic_cast<ui::ComboDropWnd*>(
      ui::WindowImplBase::FromHandle(kit::FindWindow(ui::ComboDropWnd::kClassName, {})));
  ASSERT_NE(drop, nullptr) << "the sort box opened no drop-down";
  drop->ArrangeNow();
  ui::Control* by_size = drop->GetList()->GetItemAt(1);
  ASSERT_NE(by_size, nullptr);
  PointDriver(drop).ClickAtPoint(CentreOf(by_size));
  driver_->Settle();
  EXPECT_THAT(RowNames(), ElementsAre(L"Bravo", L"Charlie", L"Alpha"));

  // The row's details button sends its message to the main window, which shows the page's panel; a press
  // elsewhere in the window hides it.
  UninstallItem* first = Row(0);
  ASSERT_NE(first, nullptr);
  point_driver_->MoveToPoint(CentreOf(first->FindSubControl(L"label_name")));
  ui::Control* details = first->FindSubControl(L"btn_showtip");
  ASSERT_TRUE(RunUntil([&] { return details->IsVisible(); }));
  point_driver_->ClickAtPoint(CentreOf(details));
  ASSERT_TRUE(RunUntil([&] { return Visible(L"tip_uninstall"); })) << "the details panel never showed";
  EXPECT_EQ(Text(L"tip_name"), L"Bravo");
  point_driver_->ClickAtPoint(CentreOf(form_->FindControl(L"lbl_soft_count")));
  EXPECT_FALSE(Visible(L"tip_uninstall"));
}

TEST_F(UninstallTabTest, ARescanShowsWhatTheMachineHoldsNow) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({{"Alpha", 2048}}));
  driver_->Click(L"opt_uninstall");
  ASSERT_TRUE(RunUntil([&] { return ScanDone() && RowNames().size() == 1; }));

  WriteHives(program_->WindowsRootHost(), {{"Alpha", 2048}, {"Delta", 1024}});
  driver_->Click(L"btn_rescan");
  ASSERT_TRUE(RunUntil([&] { return ScanDone() && RowNames().size() == 2; })) << "the rescan's rows never arrived";
  EXPECT_EQ(Text(L"lbl_soft_count"), L"2");
  EXPECT_TRUE(Visible(L"main_uninstall"));
  EXPECT_TRUE(Selected(L"opt_uninstall"));
}

// The download task's report that its install finished, as the task posts it.
void PostInstalled(HWND window) {
  const std::wstring report = LR"({"filePath":"","progress":0,"softid":7,"speed":"","state":3})";
  ASSERT_TRUE(kit::PostMessage(window, WM_ZEDAROV_DOWNLOAD_PROGRESS, kit::MakeHeapText(report), 0));
}

// A program installed while the window runs shows on the page at once: the download's report that its install
// finished scans the list again, with the page staying where the user is.
TEST_F(UninstallTabTest, AProgramInstalledInThisRunShowsWithoutARescan) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({{"Alpha", 2048}}));
  driver_->Click(L"opt_uninstall");
  ASSERT_TRUE(RunUntil([&] { return ScanDone() && RowNames().size() == 1; }));

  WriteHives(program_->WindowsRootHost(), {{"Alpha", 2048}, {"Delta", 1024}});
  // As the download task reports it: downloading, installing, then installed.
  for (const int state : {1, 2, 3}) {
    std::wstring report = LR"({"filePath":"","progress":0,"softid":7,"speed":"","state":)";
    report += std::to_wstring(state) + L"}";
    ASSERT_TRUE(kit::PostMessage(hwnd_, WM_ZEDAROV_DOWNLOAD_PROGRESS, kit::MakeHeapText(report), 0));
    driver_->Settle();
  }
  ASSERT_TRUE(RunUntil([&] { return ScanDone() && RowNames().size() == 2; }))
      << "the installed program never reached the page";
  EXPECT_THAT(RowNames(), ::testing::UnorderedElementsAre(L"Alpha", L"Delta"));
  EXPECT_EQ(Text(L"opt_uninstall_all"), L"全部(2)");
  EXPECT_TRUE(Visible(L"main_uninstall"));
  EXPECT_TRUE(Selected(L"opt_uninstall"));
}

// An install that finishes while an uninstall runs leaves that row's action alone; the scan follows its result.
TEST_F(UninstallTabTest, AnInstallDuringAnUninstallIsScannedAfterItsResult) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({{"Alpha", 2048}}));
  // The uninstaller is there, so the uninstall runs as a task of the background thread, which is held busy.
  vztest::WriteBytes(program_->DriveCHost("Program Files/Alpha/uninst.exe"), "MZ");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  nbase::ThreadManager::PostTask(MISC_THREAD_ID, [released] { released.wait_for(std::chrono::seconds(60)); });
  driver_->Click(L"opt_uninstall");
  ASSERT_TRUE(RunUntil([&] { return ScanDone() && RowNames().size() == 1; }));
  point_driver_->ClickAtPoint(CentreOf(Row(0)->FindSubControl(L"btn_uninstall")));
  ASSERT_TRUE(Row(0)->FindSubControl(L"hbox_loading")->IsVisible()) << "the uninstall never started";

  WriteHives(program_->WindowsRootHost(), {{"Alpha", 2048}, {"Delta", 1024}});
  ASSERT_NO_FATAL_FAILURE(PostInstalled(hwnd_));
  driver_->Settle();
  EXPECT_EQ(RowNames().size(), 1u) << "the rows changed under the running uninstall";
  EXPECT_TRUE(Row(0)->FindSubControl(L"hbox_loading")->IsVisible());

  // The uninstaller leaves Alpha in place: the result is a failure, and the scan then brings both.
  release.set_value();
  ASSERT_TRUE(RunUntil([&] { return ScanDone() && RowNames().size() == 2; }))
      << "the installed program never reached the page after the uninstall's result";
  EXPECT_THAT(RowNames(), ::testing::UnorderedElementsAre(L"Alpha", L"Delta"));
}

// A program whose download installed it, uninstalled from the page: the download no longer says it is installed,
// and the page hears so, so that a page shown again offers the program for download.
TEST_F(UninstallTabTest, AnUninstalledProgramsFinishedDownloadNoLongerSaysInstalled) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({{"Alpha", 2048}, {"Bravo", 4096}}));
  CDownloadTaskMgr& downloads = CDownloadTaskMgr::GetInstance();
  ASSERT_TRUE(RunUntil([&] { return downloads.OwnerWindow() == hwnd_; })) << "the services never started";
  const auto state_of = [&](std::int32_t soft_id) {
    for (const SoftTaskInfo& task : downloads.CopyCompletedList()) {
      if (task.softId == soft_id) return task.state;
    }
    return -1;
  };
  for (const auto& [soft_id, name] : {std::pair{7301, "Alpha"}, std::pair{7302, "Bravo"}}) {
    ASSERT_TRUE(downloads.AddTask(platform::text::Utf8ToWide(
        R"({"softid":)" + std::to_string(soft_id) + R"(,"downurl":")" + portal_->TlsUrl("/test/bytes?n=100") +
        R"(","filename":")" + name + R"(.msi","softname":")" + name +
        R"(","reg":["HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\)" + name +
        R"("]})")));
  }
  ASSERT_TRUE(RunUntil([&] { return state_of(7301) == 3 && state_of(7302) == 3; })) << "the installs never ended";

  driver_->Click(L"opt_uninstall");
  ASSERT_TRUE(RunUntil([&] { return ScanDone() && RowNames().size() == 2; }));
  // Alpha's uninstaller is gone with it, as after an uninstall outside the program: the registry decides at once.
  WriteHives(program_->WindowsRootHost(), {{"Bravo", 4096}});
  const std::size_t refreshes = Records("refresh").size();
  UninstallItem* alpha = Row(0)->GetName() == L"Alpha" ? Row(0) : Row(1);
  point_driver_->ClickAtPoint(CentreOf(alpha->FindSubControl(L"btn_uninstall")));
  ASSERT_TRUE(RunUntil([&] { return RowNames() == std::vector<std::wstring>{L"Bravo"}; }));
  ASSERT_TRUE(RunUntil([&] { return state_of(7301) == 0; })) << "the download still says the program is installed";
  EXPECT_EQ(state_of(7302), 3) << "a program still installed stays installed";
  ASSERT_TRUE(RunUntil([&] { return Records("refresh").size() > refreshes; })) << "the page never heard it";
  EXPECT_EQ(Records("refresh").back(), Quoted(R"({"progress":0,"softid":7301,"speed":"","state":0})"));
}

// The catalogue that the update list asks after an uninstall takes the request and does not answer: the window
// goes on answering the user all the while.
class UninstallTabHeldCatalogueTest : public UninstallTabTest {
 protected:
  static void SetUpTestSuite() {
    extra_routes_ = [](httplib::Server& server, const devportal::ServerOptions&) {
      server.Post(R"(/held/.*)", [](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(held_lock_);
        ++held_requests_;
        held_changed_.wait_for(lock, std::chrono::seconds(60), [] { return released_; });
        --held_requests_;
        response.status = 503;
      });
    };
    UninstallTabTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    UninstallTabTest::TearDownTestSuite();
    extra_routes_ = nullptr;
  }
  void TearDown() override {
    Release();
    UninstallTabTest::TearDown();
  }
  static int HeldRequests() {
    std::lock_guard lock(held_lock_);
    return held_requests_;
  }
  static void Release() {
    std::lock_guard lock(held_lock_);
    released_ = true;
    held_changed_.notify_all();
  }

  static inline std::mutex held_lock_;
  static inline std::condition_variable held_changed_;
  static inline int held_requests_ = 0;
  static inline bool released_ = false;
};

TEST_F(UninstallTabHeldCatalogueTest, TheUpdateListAfterAnUninstallNeverHoldsTheWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenWith({{"Alpha", 2048}, {"Bravo", 4096}}));
  driver_->Click(L"opt_uninstall");
  ASSERT_TRUE(RunUntil([&] { return ScanDone() && RowNames().size() == 2; }));
  foundation::SetProductSettingOverride(foundation::ProductSetting::CatalogueApiHost,
                                        L"127.0.0.1:" + std::to_wstring(portal_->TlsPort()) + L"/held");
  WriteHives(program_->WindowsRootHost(), {{"Bravo", 4096}});
  UninstallItem* alpha = Row(0)->GetName() == L"Alpha" ? Row(0) : Row(1);
  point_driver_->ClickAtPoint(CentreOf(alpha->FindSubControl(L"btn_uninstall")));
  ASSERT_TRUE(RunUntil([&] { return HeldRequests() > 0; })) << "the update list never asked the catalogue";
  ASSERT_TRUE(RunUntil([&] { return RowNames() == std::vector<std::wstring>{L"Bravo"}; }));
  // The user goes on while the catalogue holds the request.
  driver_->Click(L"opt_recommend");
  EXPECT_TRUE(Selected(L"opt_recommend"));
  EXPECT_FALSE(Visible(L"main_uninstall"));
  EXPECT_EQ(HeldRequests(), 1) << "the window answered only once the catalogue had given up";
  AimSettingsAtPortal();
}

}  // namespace
}  // namespace cef_form_test
