// The main road of a new user, end to end in one run of the main window on the demo portal: a demo program's
// download button on the recommended page, its progress on the page and on the window's badge, its NSIS installer
// under Wine in a prefix of the test's own, the program on the uninstall page and its update offered on the update
// page (ignored, taken back, then installed, after which the page offers it no more), its uninstall from the native
// uninstall page through its own uninstaller's pages, the recommended page offering it again, the clean of what its
// uninstaller left, and the prefix's programs and Uninstall keys as they were before. Real pointer input through the X server
// throughout; each step waits for what it needs within a bound and, when that does not come, names the step and
// leaves a picture of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "browser/browser_test_host.h"
#include "devportal/icons/icon_routes.h"
#include "devportal/packages/demo_package_routes.h"
#include "kit/render/image_png.h"
#include "kit/ui/circle_progress.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/windows/foreign_window.h"
#include "kit/windows/screen.h"
#include "platform/process/test_wine_prefix.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text_testing.h"
#include "shell/cef_form_test_fixture.h"
#include "shell/uninstall_item.h"
#include "testing/file_helpers.h"

namespace cef_form_test {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;

constexpr wchar_t kDemoTool[] = L"演示工具 VzDemoTool";
constexpr wchar_t kDemoToolKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VzDemoTool";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kCard[] = ".cards[data-tag=\"all\"] [data-softid=\"2101\"]";
constexpr char kOffer[] = "#update-list tr[data-softid=\"2101\"]";
constexpr char kIgnored[] = "#ignore-list tr[data-ignored=\"2101\"]";
// Wine's first start in a prefix and a catalogue round trip fit well inside.
constexpr auto kStepBound = std::chrono::seconds(120);

// What the prefix holds of installed programs: every file and folder under the Program Files folders, and the
// Uninstall keys of both registry views and of the user.
struct PrefixPrograms {
  std::set<std::string> files;
  std::set<std::wstring> keys;
};

std::set<std::wstring> SubkeysOf(reg::HKEY root, const wchar_t* path, reg::REGSAM view, const wchar_t* label) {
  std::set<std::wstring> names;
  reg::HKEY key{};
  if (reg::RegOpenKeyExW(root, path, 0, reg::KEY_READ | view, &key) != 0) return names;
  for (std::uint32_t i = 0;; ++i) {
    wchar_t name[512];
    std::uint32_t length = 512;
    if (reg::RegEnumKeyExW(key, i, name, &length, nullptr) != 0) break;
    names.insert(std::wstring(label) + L"\\" + std::wstring(name, length));
  }
  reg::RegCloseKey(key);
  return names;
}

PrefixPrograms ProgramsIn(const vztest::TestWinePrefix& prefix) {
  PrefixPrograms programs;
  for (const char* folder : {"drive_c/Program Files", "drive_c/Program Files (x86)"}) {
    const fs::path top = prefix.Host(folder);
    std::error_code error;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
      programs.files.insert(fs::relative(it->path(), prefix.Host()).generic_string());
    }
  }
  for (const auto& [root, view, label] :
       {std::tuple{reg::HKEY_LOCAL_MACHINE, reg::KEY_WOW64_64KEY, L"HKLM64"},
        std::tuple{reg::HKEY_LOCAL_MACHINE, reg::KEY_WOW64_32KEY, L"HKLM32"},
        std::tuple{reg::HKEY_CURRENT_USER, reg::REGSAM{0}, L"HKCU"}}) {
    programs.keys.merge(SubkeysOf(root, kUninstallKey, view, label));
  }
  return programs;
}

bool MachineKeyExists(const wchar_t* path) {
  reg::HKEY key{};
  if (reg::RegOpenKeyExW(reg::HKEY_LOCAL_MACHINE, path, 0, reg::KEY_READ | reg::KEY_WOW64_64KEY, &key) != 0) {
    return false;
  }
  reg::RegCloseKey(key);
  return true;
}

std::optional<std::wstring> MachineText(const wchar_t* path, const wchar_t* name) {
  return reg::ReadRegistryTextForTest(reg::HKEY_LOCAL_MACHINE, path, name);
}

class MainRoadTest : public CefFormTest {
 protected:
  static void SetUpTestSuite() {
    portal_root_ = VZ_DEMO_ROOT;
    extra_routes_ = [](httplib::Server& server, const devportal::ServerOptions& options) {
      devportal::RegisterDemoPackageRoutes(server, options);
      devportal::RegisterIconRoutes(server, options);
    };
    CefFormTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    CefFormTest::TearDownTestSuite();
    extra_routes_ = nullptr;
    portal_root_.clear();
  }

  void SetUp() override {
    CefFormTest::SetUp();
    // The program's own shell: installers and uninstallers run for real, under Wine.
    platform::SetShellRecordingForTesting(false);
    // The demo leftover rules, which know what the demo tool leaves behind.
    vztest::WriteBytes(program_->ProgramHost("data/trashclean/trashcfg.dat"), *vztest::ReadBytes(VZ_DEMO_TRASHCFG));
  }

  // The main window as the program opens it, on the demo portal's recommended page, driven through X.
  void OpenOnTheDemoPortal() {
    ASSERT_NO_FATAL_FAILURE(Show(L""));
    auto driver = std::make_unique<PointDriver>(form_);
    point_driver_ = driver.get();
    driver_ = std::move(driver);
  }

  // The step the road is at; a bound that passes fails the test with the step's name and a picture of the screen.
  bool Reached(const std::string& step, const std::function<bool()>& done,
               std::chrono::milliseconds bound = kStepBound) {
    if (RunUntil(done, bound)) return true;
    ADD_FAILURE() << "step \"" << step << "\" did not come about within " << bound.count() << " ms; the screen: "
                  << Screenshot(step);
    return false;
  }
  std::string Screenshot(const std::string& step) {
    const std::string folder = VZ_SHELL_TEST_OUTPUT;
    fs::create_directories(folder);
    std::string name = step;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                    '_');
    const std::string path = folder + "/main_road_" + name + ".png";
    const ui::UiRect screen = ui::GetMonitorWorkArea(ui::CPoint{0, 0});
    return kit::WritePng(kit::test::ScreenImage(screen), path) ? path : "(no picture: " + path + ")";
  }

  // The value of a script expression in the page as text ("" while the page cannot answer).
  std::string Query(const std::string& expression) {
    std::string tag = "q";
    tag += std::to_string(++queries_);
    RunScript("(function () { var v; try { v = (" + expression + "); } catch (e) { v = null; }"
              " window.external.CallRequest({fnName: 'record', params: JSON.stringify({tag: '" + tag +
              "', value: v === null || v === undefined ? '' : String(v)})}); })();");
    if (!loop_->RunUntil([&] { return !records_[tag].empty(); }, std::chrono::seconds(5))) return "";
    CefRefPtr<CefValue> value = CefParseJSON(CefString(records_[tag].front()), JSON_PARSER_RFC);
    return value && value->GetType() == VTYPE_STRING ? value->GetString().ToString() : "";
  }
  std::string Text(const std::string& selector) {
    return Query("(document.querySelector('" + selector + "') || {textContent: null}).textContent");
  }
  // Asks the page again and again (the loop runs between) until `selector`'s text is `expected`.
  bool PageShows(const std::string& step, const std::string& selector, const std::string& expected) {
    const auto deadline = Clock::now() + kStepBound;
    std::string seen;
    do {
      seen = Text(selector);
      if (seen == expected) return true;
      RunFor(std::chrono::milliseconds(200));
    } while (Clock::now() < deadline);
    ADD_FAILURE() << "step \"" << step << "\": the page showed \"" << seen << "\" in " << selector << ", not \""
                  << expected << "\"; the screen: " << Screenshot(step);
    return false;
  }

  // A real click of the pointer on the middle of the page element the selector finds, scrolled into view first:
  // its place comes from the page's own layout.
  bool ClickInPage(const std::string& step, const std::string& selector) {
    const std::string place = Query("(function () { var e = document.querySelector('" + selector +
                                    "'); if (!e) return null; e.scrollIntoView({block: 'center'});"
                                    " var r = e.getBoundingClientRect(); if (r.width < 1 || r.height < 1) return null;"
                                    " return Math.round(r.left + r.width / 2) + ',' +"
                                    " Math.round(r.top + r.height / 2); })()");
    const std::size_t comma = place.find(',');
    if (comma == std::string::npos) {
      ADD_FAILURE() << "step \"" << step << "\": the page has no visible " << selector << "; the screen: "
                    << Screenshot(step);
      return false;
    }
    const int x = std::stoi(place.substr(0, comma));
    const int y = std::stoi(place.substr(comma + 1));
    cefrt::ClickWidget(form_->BrowserControl()->NativeWidget(), x, y);
    driver_->Settle();
    return true;
  }

  // What the page's program calls RefreshSoftState with, for the demo tool, recorded as "state/progress".
  void RecordTheToolsStates() {
    RunScript(
        "(function () { var shown = window.RefreshSoftState; window.RefreshSoftState = function (text) {"
        " try { var s = JSON.parse(text); if (s.softid === 2101) window.external.CallRequest({fnName: 'record',"
        " params: JSON.stringify({tag: 'state', value: s.state + '/' + s.progress})}); } catch (e) {}"
        " return shown.apply(this, arguments); }; })();");
  }

  std::vector<UninstallItem*> Rows() const {
    std::vector<UninstallItem*> rows;
    auto* list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"uninstall_list"));
    for (std::size_t i = 0; list && i < list->GetCount(); ++i) {
      if (auto* row = dynamic_cast<UninstallItem*>(list->GetItemAt(i)); row && row->IsVisible()) rows.push_back(row);
    }
    return rows;
  }
  // The demo tool's row of that kind (program or leftovers) once the page's scan has ended and the row has been
  // painted; null otherwise.
  UninstallItem* ToolRow(bool leftovers) const {
    if (!Visible(L"btn_rescan")) return nullptr;
    for (UninstallItem* row : Rows()) {
      if (row->GetName() == kDemoTool && row->IsResidual() == leftovers && row->IsBuilt()) return row;
    }
    return nullptr;
  }
  // Whether the program's own row is listed; while the list is being read nothing says otherwise.
  bool ProgramListed() const { return !Visible(L"btn_rescan") || ToolRow(false) != nullptr; }
  std::wstring LabelText(const wchar_t* name) const {
    auto* label = dynamic_cast<ui::Label*>(form_->FindControl(name));
    return label ? label->GetText() : L"";
  }

  PointDriver* point_driver_ = nullptr;
  int queries_ = 0;
};

TEST_F(MainRoadTest, ANewUserInstallsUpdatesIgnoresUninstallsAndCleansADemoProgram) {
  if (const std::optional<std::string> why = vztest::WineUnavailable()) GTEST_SKIP() << *why;
  ASSERT_FALSE(std::string(VZ_DEMO_TOOL_SETUP).empty()) << "the demo installers were not built (makensis missing)";
  vztest::TestWinePrefix prefix;
  ASSERT_EQ(prefix.problem(), "");
  const PrefixPrograms before = ProgramsIn(prefix);
  ASSERT_FALSE(MachineKeyExists(kDemoToolKey));
  const auto started = Clock::now();

  ASSERT_NO_FATAL_FAILURE(OpenOnTheDemoPortal());
  ASSERT_TRUE(PageShows("the recommended page shows the demo tool", std::string(kCard) + " .btn-download", "下载"));
  ASSERT_TRUE(Reached("the window shows the page", [&] { return Idle(); }));

  // Download and install, watched on the page and on the window's progress badge.
  RecordTheToolsStates();
  ASSERT_TRUE(ClickInPage("click the demo tool's download button", std::string(kCard) + " .btn-download"));
  bool circle_shown_full = false;
  ASSERT_TRUE(Reached("the installer runs", [&] {
    auto* circle = dynamic_cast<ui::CircleProgress*>(form_->FindControl(L"download_circleprogress"));
    if (circle && circle->IsVisible() && circle->GetValue() == 100 && !Visible(L"btn_down")) circle_shown_full = true;
    return std::find(Records("state").begin(), Records("state").end(), "\"3/0\"") != Records("state").end();
  }));
  const std::vector<std::string>& states = Records("state");
  EXPECT_NE(std::find_if(states.begin(), states.end(), [](const std::string& s) { return s.starts_with("\"1/"); }),
            states.end())
      << "the page never heard the download run";
  EXPECT_NE(std::find(states.begin(), states.end(), "\"2/0\""), states.end())
      << "the page never heard the install start";
  EXPECT_TRUE(circle_shown_full) << "the badge's circle never showed the finished download while it installed";
  EXPECT_TRUE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoTool/readme.txt")));
  EXPECT_EQ(MachineText(kDemoToolKey, L"DisplayVersion"), L"1.2.3");
  ASSERT_TRUE(PageShows("the card says installed", std::string(kCard) + " .btn-download", "已安装"));
  ASSERT_TRUE(Reached("the badge is back at rest", [&] {
    return !Visible(L"download_circleprogress") && Visible(L"btn_down");
  }));

  // The installed program is on the uninstall page in this run, and its newer version on the update badge.
  driver_->Click(L"opt_uninstall");
  ASSERT_TRUE(Reached("the uninstall page lists the installed program", [&] { return ToolRow(false) != nullptr; }));
  ASSERT_TRUE(Reached("the update badge offers one update", [&] {
    return Visible(L"lbl_need_update_count") && LabelText(L"lbl_need_update_count") == L"1";
  }));
  // X shows the row and the badge as the window paints them.
  point_driver_->ExpectShowsItsPaint(VZ_SHELL_TEST_OUTPUT);

  // The update page offers 1.3.0; ignored it goes to the ignore list, taken back it is offered again.
  driver_->Click(L"opt_update");
  ASSERT_TRUE(PageShows("the update page offers the newer version", std::string(kOffer) + " td:nth-child(3)",
                        "1.3.0"));
  EXPECT_EQ(Text(std::string(kOffer) + " td:nth-child(2)"), "1.2.3");
  ASSERT_TRUE(ClickInPage("ignore the update", std::string(kOffer) + " .btn-ignore"));
  ASSERT_TRUE(PageShows("the ignored update leaves the list", "#update-list", "您的软件都是最新版本。"));
  ASSERT_TRUE(PageShows("the ignore list holds it", std::string(kIgnored) + " td:nth-child(2)", "忽略版本 1.3.0"));
  ASSERT_TRUE(ClickInPage("take the ignore back", std::string(kIgnored) + " .btn-unignore"));
  ASSERT_TRUE(PageShows("the update is offered again", std::string(kOffer) + " td:nth-child(3)", "1.3.0"));
  EXPECT_EQ(Text("#ignore-list"), "没有忽略的升级。");

  // The update taken from the update page: once it has installed, the page no longer offers it.
  RecordTheToolsStates();
  const std::size_t states_before = Records("state").size();
  ASSERT_TRUE(ClickInPage("upgrade to the newer version", std::string(kOffer) + " .btn-download"));
  ASSERT_TRUE(Reached("the upgrade installs", [&] {
    const std::vector<std::string>& seen = Records("state");
    return std::find(seen.begin() + static_cast<std::ptrdiff_t>(states_before), seen.end(), "\"3/0\"") != seen.end();
  }));
  EXPECT_EQ(MachineText(kDemoToolKey, L"DisplayVersion"), L"1.3.0");
  ASSERT_TRUE(PageShows("the update page offers nothing more", "#update-list", "您的软件都是最新版本。"));
  ASSERT_TRUE(Reached("the update badge goes", [&] { return !Visible(L"lbl_need_update_count"); }));

  // Used for a while, the program has written a log into its folder, which its uninstaller does not know of.
  vztest::WriteBytes(prefix.Host("drive_c/Program Files/VzDemoTool/usage.log"), "started\r\n");

  driver_->Click(L"opt_uninstall");
  driver_->Click(L"btn_rescan");
  ASSERT_TRUE(Reached("the rescan lists the program", [&] { return ToolRow(false) != nullptr; }));
  point_driver_->ClickAtPoint(CentreOf(ToolRow(false)->FindSubControl(L"btn_uninstall")));
  // Its own uninstaller asks first, then shows its progress until it is closed: clicked through as a user does.
  for (const char* page : {"VzDemoTool Uninstall: Confirmation", "VzDemoTool Uninstall: Completed"}) {
    std::optional<kit::test::ForeignWindow> shown;
    ASSERT_TRUE(Reached(std::string("the uninstaller shows \"") + page + "\"",
                        [&] { return (shown = kit::test::FindForeignWindow(page)).has_value(); }));
    EXPECT_TRUE(ProgramListed()) << "the row went while the uninstaller showed \"" << page << "\"";
    kit::test::ClickForeignWindow(*shown, {shown->screen_rect.right - 58, shown->screen_rect.bottom - 22});
  }
  // Its row goes, and what it left comes in its place without a rescan, shown on the badge.
  ASSERT_TRUE(Reached("the uninstall ends and the leftovers take the program's row", [&] {
    return Visible(L"btn_rescan") && ToolRow(false) == nullptr && ToolRow(true) != nullptr &&
           LabelText(L"opt_uninstall_all") == L"全部(1)";
  }));
  EXPECT_FALSE(MachineKeyExists(kDemoToolKey));
  EXPECT_FALSE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoTool/readme.txt")));
  EXPECT_TRUE(vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoTool/usage.log")));

  // The recommended page offers the program again: its download no longer says it is installed.
  driver_->Click(L"opt_recommend");
  ASSERT_TRUE(PageShows("the card offers the download again", std::string(kCard) + " .btn-download", "下载"));
  driver_->Click(L"opt_uninstall");

  // What it left is cleaned from its row after the question.
  EXPECT_TRUE(Visible(L"lbl_residual_count"));
  EXPECT_EQ(LabelText(L"lbl_residual_count"), L"1");
  point_driver_->ExpectShowsItsPaint(VZ_SHELL_TEST_OUTPUT);
  box_answer_ = IDYES;
  point_driver_->ClickAtPoint(CentreOf(ToolRow(true)->FindSubControl(L"btn_uninstall")));
  ASSERT_TRUE(Reached("the clean ends and the leftover row goes", [&] {
    return Visible(L"btn_rescan") && ToolRow(true) == nullptr &&
           !vztest::Exists(prefix.Host("drive_c/Program Files/VzDemoTool"));
  }));

  const PrefixPrograms after = ProgramsIn(prefix);
  EXPECT_EQ(after.files, before.files) << "the Program Files folders differ from before the install";
  EXPECT_EQ(after.keys, before.keys) << "the Uninstall keys differ from before the install";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  std::cout << "[ main road ] " << took.count() << " ms from the window's start to the clean\n";
}

}  // namespace
}  // namespace cef_form_test
