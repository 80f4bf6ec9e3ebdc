// The uninstall page in the main window's real skin, headless: what a scan of real hives shows, and what the
// user's clicks, typing and choices do to it, down to real uninstallers and leftover files.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/helpers/text_helpers.h"
#include "foundation/messages/window_messages.h"
#include "kit/comp/dialog_responders.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/thread_manager.h"
#include "kit/render/image_png.h"
#include "kit/ui/button.h"
#include "kit/ui/combo.h"
#include "kit/ui/dpi_manager.h"
#include "kit/ui/option.h"
#include "platform/fs/path_map.h"
#include "platform/process/shell_execute.h"
#include "platform/registry/registry.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"
#include "shell/bitmap_control.h"
#include "shell/icon_test_files.h"
#include "shell/uninstall_page_test_fixture.h"
#include "testing/file_helpers.h"

namespace uninstall_page_test {
namespace {

namespace reg = platform::registry;
using namespace std::chrono_literals;

constexpr std::int64_t kDay = 24 * 60 * 60;

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The row's date for a key written at that time: its UTC calendar date.
std::wstring DateText(std::int64_t seconds) {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(
      std::chrono::sys_seconds(std::chrono::seconds(seconds)))};
  wchar_t text[32];
  std::swprintf(text, 32, L"%d-%02u-%02u \n", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

std::string Utf8(const std::wstring& text) { return platform::text::WideToUtf8(text); }


class UninstallPageTest : public PageTest {
 protected:
  // Four programs (one big, two recent, one without a size) and the leftovers of the demo rule library.
  void WriteUsualMachine() {
    const std::int64_t now = Now();
    WritePrograms({
        {.name = L"Alpha Editor", .estimated_size_kb = 1024, .written = now - 30 * kDay, .version = L"1.0",
         .publisher = L"Alpha Soft", .location = L"C:\\Program Files\\Alpha"},
        {.name = L"Big Studio", .estimated_size_kb = 600000, .written = now - 20 * kDay},
        {.name = L"Calc Pro", .written = now - 1 * kDay},
        {.name = L"Delta Player", .estimated_size_kb = 2048, .written = now - 3 * kDay},
    });
    WriteLeftovers();
  }
  std::vector<std::wstring> Names(std::initializer_list<const wchar_t*> names) {
    return std::vector<std::wstring>(names.begin(), names.end());
  }
};

TEST_F(UninstallPageTest, AScanListsEveryProgramNewestFirstLeftoversLastWithItsCounts) {
  WriteUsualMachine();
  const std::int64_t alpha_written = Now() - 30 * kDay;
  ASSERT_TRUE(OpenAndScan());

  EXPECT_EQ(RowNames(), Names({L"Calc Pro", L"Delta Player", L"Big Studio", L"Alpha Editor", kLeftoverDemo,
                               kDemoTool}));
  std::uint64_t total = 0;
  for (const UninstallEntry& entry : manager_->CopyEntries()) total += entry.sizeBytes;
  const struct {
    const wchar_t* control;
    std::wstring text;
  } labels[] = {
      {L"opt_uninstall_all", L"全部(6)"},       {L"opt_uninstall_error", L"问题软件(0)"},
      {L"opt_uninstall_remain", L"卸载残留(2)"}, {L"opt_uninstall_last", L"最近安装(2)"},
      {L"opt_uninstall_big", L"大软件(1)"},      {L"lbl_soft_count", L"6"},
      {L"lbl_soft_size", FormatSizeText(total)}, {L"lbl_residual_count", L"2"},
  };
  for (const auto& label : labels) EXPECT_EQ(TextOf(label.control), label.text) << Utf8(label.control);
  EXPECT_TRUE(IsShown(L"lbl_residual_count"));
  EXPECT_TRUE(IsShown(L"lbl_residual_dot"));
  EXPECT_TRUE(IsShown(L"btn_rescan"));
  EXPECT_EQ(Find(L"scan_loading")->GetBkImage(), L"./skin/images/img_title_state_over.png");

  UninstallItem* alpha = RowNamed(L"Alpha Editor");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(TextOf(L"label_date", alpha), DateText(alpha_written));
  EXPECT_EQ(TextOf(L"label_size", alpha), FormatSizeText(1024000));
  EXPECT_EQ(TextOf(L"btn_uninstall", alpha), L"一键卸载");
  EXPECT_EQ(TextOf(L"label_size", RowNamed(L"Calc Pro")), L"未知大小");
  UninstallItem* leftover = RowNamed(kLeftoverDemo);
  ASSERT_NE(leftover, nullptr);
  EXPECT_EQ(TextOf(L"label_date", leftover), L"-");
  EXPECT_EQ(TextOf(L"btn_uninstall", leftover), L"清除残留");
  EXPECT_NE(TextOf(L"label_size", leftover), L"未知大小");
}

// The details button shows while the pointer is over an ordinary row, never on a leftover row, which does not
// light up either.
TEST_F(UninstallPageTest, TheDetailsButtonShowsOnlyOverAnOrdinaryRow) {
  WriteUsualMachine();
  ASSERT_TRUE(OpenAndScan());
  UninstallItem* calc = RowNamed(L"Calc Pro");
  UninstallItem* leftover = RowNamed(kLeftoverDemo);
  ASSERT_TRUE(calc && leftover);
  EXPECT_FALSE(IsShown(L"btn_showtip", calc));
  HoverAt(Find(L"label_name", calc));
  EXPECT_TRUE(IsShown(L"btn_showtip", calc));
  EXPECT_TRUE(calc->IsHot());
  // Over the row's own button the row stays entered.
  HoverAt(Find(L"btn_uninstall", calc));
  EXPECT_TRUE(IsShown(L"btn_showtip", calc));
  HoverAt(Find(L"label_name", leftover));
  EXPECT_FALSE(IsShown(L"btn_showtip", calc));
  EXPECT_FALSE(IsShown(L"btn_showtip", leftover));
  EXPECT_FALSE(leftover->IsHot());
}

TEST_F(UninstallPageTest, FiltersAndTheSearchShowTheirRowsAndKeepTheCounts) {
  WriteUsualMachine();
  ASSERT_TRUE(OpenAndScan());
  const struct {
    const wchar_t* option;
    std::wstring search;
    std::vector<std::wstring> rows;
  } cases[] = {
      {L"opt_uninstall_big", L"", Names({L"Big Studio"})},
      {L"opt_uninstall_error", L"", {}},
      {L"opt_uninstall_last", L"", Names({L"Calc Pro", L"Delta Player"})},
      {L"opt_uninstall_remain", L"", Names({kLeftoverDemo, kDemoTool})},
      {L"opt_uninstall_all", L"", Names({L"Calc Pro", L"Delta Player", L"Big Studio", L"Alpha Editor", kLeftoverDemo,
                                          kDemoTool})},
      {L"opt_uninstall_all", L"o", Names({L"Calc Pro", L"Big Studio", L"Alpha Editor", kLeftoverDemo, kDemoTool})},
      {L"opt_uninstall_all", L"Pl", Names({L"Delta Player"})},
      // Case-sensitive, as the names are written.
      {L"opt_uninstall_all", L"alpha", {}},
      {L"opt_uninstall_all", L"演示", Names({kLeftoverDemo, kDemoTool})},
      {L"opt_uninstall_last", L"Pro", Names({L"Calc Pro"})},
      {L"opt_uninstall_remain", L"Vz", Names({kLeftoverDemo, kDemoTool})},
      {L"opt_uninstall_big", L"Calc", {}},
      // Cleared: every row of the filter again.
      {L"opt_uninstall_last", L"", Names({L"Calc Pro", L"Delta Player"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.option) + " / " + Utf8(c.search));
    Driver().Click(c.option);
    Search(c.search);
    EXPECT_EQ(RowNames(), c.rows);
    EXPECT_TRUE(dynamic_cast<ui::Option*>(Find(c.option))->IsSelected());
    EXPECT_EQ(TextOf(L"opt_uninstall_all"), L"全部(6)");
    EXPECT_EQ(TextOf(L"opt_uninstall_error"), L"问题软件(0)");
    EXPECT_EQ(TextOf(L"lbl_soft_count"), L"6");
  }
  // Every filter click asks the main window to reset its own search box.
  for (const auto& [name, reset] : form_->PageClicks()) EXPECT_TRUE(reset) << Utf8(name);
}

TEST_F(UninstallPageTest, TheSortBoxOrdersTheRowsAndASearchKeepsTheOrder) {
  const std::int64_t now = Now();
  WritePrograms({
      {.name = L"b-same-size", .estimated_size_kb = 500, .written = now - 5 * kDay},
      {.name = L"B-big", .estimated_size_kb = 90000, .written = now - 9 * kDay},
      {.name = L"a-same-size", .estimated_size_kb = 500, .written = now - 2 * kDay},
      {.name = L"中文名", .key = L"Chinese", .estimated_size_kb = 200000, .written = now - 7 * kDay},
  });
  WriteLeftovers();
  ASSERT_TRUE(OpenAndScan());
  const std::vector<std::wstring> by_time =
      Names({L"a-same-size", L"b-same-size", L"中文名", L"B-big", kLeftoverDemo, kDemoTool});
  EXPECT_EQ(RowNames(), by_time);
  EXPECT_EQ(TextOf(L"combo_uninstall_sort"), L"安装时间");

  // The leftovers' sizes are those of their files: some 3 KB of settings, a readme of 11 bytes.
  const std::vector<std::wstring> by_size =
      Names({L"中文名", L"B-big", L"a-same-size", L"b-same-size", kLeftoverDemo, kDemoTool});
  const struct {
    int mode;
    const wchar_t* shown;
    std::vector<std::wstring> rows;
  } cases[] = {
      // Equal sizes keep the order they had.
      {1, L"软件大小", by_size},
      // By UTF-16 code units: capitals before small letters, Chinese after Latin.
      {2, L"名称排序", Names({L"B-big", L"a-same-size", L"b-same-size", L"中文名", kLeftoverDemo, kDemoTool})},
      {0, L"安装时间", by_time},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ChooseSort(c.mode);
    EXPECT_EQ(TextOf(L"combo_uninstall_sort"), c.shown);
    EXPECT_EQ(RowNames(), c.rows);
  }
  // A search rebuilds the rows in the order the box shows.
  ChooseSort(2);
  Search(L"-");
  EXPECT_EQ(RowNames(), Names({L"B-big", L"a-same-size", L"b-same-size"}));
  Search(L"");
  EXPECT_EQ(RowNames(), cases[1].rows);
}

// The details of a row open at the pointer, below it high in the window and above it low in the window; a press
// outside closes them, a press inside does not.
TEST_F(UninstallPageTest, DetailsOpenAtThePointerAndAPressOutsideClosesThem) {
  const std::int64_t now = Now();
  WritePrograms({
      {.name = L"Top", .written = now - 1 * kDay, .version = L"9.1", .publisher = L"Top Makers",
       .location = L"C:\\Program Files\\Top"},
      {.name = L"Second", .written = now - 2 * kDay},
      {.name = L"Third", .written = now - 3 * kDay},
      {.name = L"Low", .written = now - 4 * kDay},
      {.name = L"Lowest", .written = now - 5 * kDay},
  });
  ASSERT_TRUE(OpenAndScan());
  const int width = ui::DpiManager::ScaleInt(330);
  const int height = ui::DpiManager::ScaleInt(195);
  for (const wchar_t* name : {L"Top", L"Lowest"}) {
    SCOPED_TRACE(Utf8(name));
    UninstallItem* row = RowNamed(name);
    ASSERT_NE(row, nullptr);
    HoverAt(Find(L"label_name", row));
    ui::Control* details = Find(L"btn_showtip", row);
    const ui::UiRect button = details->GetPos();
    const ui::CPoint at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ClickAt(details);
    ASSERT_TRUE(IsShown(L"tip_uninstall"));
    const ui::UiRect tip = Find(L"tip_uninstall")->GetPos();
    EXPECT_EQ(tip.left, at.x);
    EXPECT_EQ(tip.Width(), width);
    EXPECT_EQ(tip.Height(), height);
    if (at.y > ui::DpiManager::ScaleInt(300)) {
      EXPECT_EQ(tip.bottom, at.y) << "low in the window it opens above the pointer";
    } else {
      EXPECT_EQ(tip.top, at.y) << "high in the window it opens below the pointer";
    }
    EXPECT_EQ(TextOf(L"tip_name"), name);
    // A press inside keeps it, one outside closes it.
    PressAt({tip.left + 5, tip.bottom - 5});
    EXPECT_TRUE(IsShown(L"tip_uninstall"));
    PressAt({tip.right + 40, tip.top + 5});
    EXPECT_FALSE(IsShown(L"tip_uninstall"));
  }
  // Its close button closes it too.
  HoverAt(Find(L"label_name", RowNamed(L"Top")));
  ClickAt(Find(L"btn_showtip", RowNamed(L"Top")));
  ASSERT_TRUE(IsShown(L"tip_uninstall"));
  Driver().Click(L"btn_tip_close");
  EXPECT_FALSE(IsShown(L"tip_uninstall"));
  // Asked for with the pointer at the window's right edge, it stays inside the window.
  const ui::UiRect content = form_->GetRoot()->GetPos();
  PressAt({content.right - 3, content.top + ui::DpiManager::ScaleInt(200)});
  kit::SendMessage(form_hwnd_, WM_ZEDAROV_UNINSTALL_TIP, static_cast<WPARAM>(RowNamed(L"Top")->GetEntryIndex()), 0);
  Driver().Settle();
  ASSERT_TRUE(IsShown(L"tip_uninstall"));
  EXPECT_EQ(Find(L"tip_uninstall")->GetPos().right, content.right);
}

// What the details say of a program, from what its key holds.
TEST_F(UninstallPageTest, DetailsShowWhatTheKeyHoldsOrSayWhatIsMissing) {
  std::filesystem::create_directories(program_->DriveCHost("Tools/Foo"));
  const std::wstring machine = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const struct {
    Program program;
    std::wstring version, publisher, folder;
    bool system_disk;
  } cases[] = {
      {{.name = L"Located", .version = L"2.5", .publisher = L"Makers", .location = L"C:\\Program Files\\Located"},
       L"2.5", L"Makers", L"C:\\Program Files\\Located", true},
      {{.name = L"Elsewhere", .location = L"D:\\Apps\\Elsewhere"}, L"暂无版本信息", L"暂无发行信息", L"D:\\Apps\\Elsewhere",
       false},
      // No location: a plain command's folder, up to its last backslash (the switch holds none).
      {{.name = L"Plain", .uninstall = L"C:\\Tools\\Foo\\un.exe /S"}, L"暂无版本信息", L"暂无发行信息", L"C:\\Tools\\Foo",
       true},
      {{.name = L"Quoted", .uninstall = L"\"C:\\Tools\\Foo\\un.exe\" /S"}, L"暂无版本信息", L"暂无发行信息", L"", false},
      {{.name = L"Installer", .uninstall = L"MsiExec.exe /X{1234}"}, L"暂无版本信息", L"暂无发行信息", L"", false},
  };
  std::vector<Program> programs;
  for (const auto& c : cases) programs.push_back(c.program);
  WritePrograms(programs);
  ASSERT_TRUE(OpenAndScan());
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.program.name));
    UninstallItem* row = RowNamed(c.program.name);
    ASSERT_NE(row, nullptr);
    // The details of the row, as its button asks for them.
    kit::SendMessage(form_hwnd_, WM_ZEDAROV_UNINSTALL_TIP, static_cast<WPARAM>(row->GetEntryIndex()), 0);
    Driver().Settle();
    ASSERT_TRUE(IsShown(L"tip_uninstall"));
    EXPECT_EQ(TextOf(L"tip_name"), c.program.name);
    EXPECT_EQ(Find(L"tip_name")->GetToolTipText(), c.program.name);
    EXPECT_EQ(TextOf(L"tip_version"), c.version);
    EXPECT_EQ(TextOf(L"tip_publisher"), c.publisher);
    EXPECT_EQ(TextOf(L"tip_dir"), c.folder.empty() ? L"暂无目录信息" : c.folder);
    EXPECT_EQ(IsShown(L"tip_open_dir"), !c.folder.empty());
    if (!c.folder.empty()) {
      EXPECT_EQ(Find(L"tip_open_dir")->GetDataID(), c.folder);
    }
    EXPECT_EQ(IsShown(L"tip_system"), c.system_disk);
    EXPECT_EQ(TextOf(L"tip_reg"), machine + c.program.name);
    EXPECT_EQ(Find(L"tip_open_reg")->GetDataID(), machine + c.program.name);
    EXPECT_TRUE(IsShown(L"tip_open_reg"));
  }
  // An index the list does not hold opens nothing.
  Driver().Click(L"btn_tip_close");
  kit::SendMessage(form_hwnd_, WM_ZEDAROV_UNINSTALL_TIP, 99, 0);
  EXPECT_FALSE(IsShown(L"tip_uninstall"));
}

std::optional<std::wstring> ReadLastKey() {
  reg::HKEY key{};
  if (reg::RegOpenKeyExW(reg::HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit", 0,
                         reg::KEY_READ, &key) != 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> data(4096);
  auto size = static_cast<std::uint32_t>(data.size());
  const reg::LSTATUS status = reg::RegQueryValueExW(key, L"LastKey", nullptr, data.data(), &size);
  reg::RegCloseKey(key);
  if (status != 0) return std::nullopt;
  return reg::RegStringFromBytes(data.data(), size);
}

// The panel's two buttons: the folder opens in the desktop's file manager when it exists; the key opens in the
// registry editor, at the key in the view that holds it.
TEST_F(UninstallPageTest, TheDetailsOpenTheProgramsFolderAndItsKey) {
  std::filesystem::create_directories(program_->DriveCHost("Program Files/Here"));
  WritePrograms({{.name = L"Here", .location = L"C:\\Program Files\\Here"},
                 {.name = L"Gone", .location = L"C:\\Program Files\\Gone"}});
  // One program in the 64-bit view and one of the user's own.
  uninstall_test::WriteProgram(reg::HKEY_LOCAL_MACHINE, L"Wide",
                               {uninstall_test::Text(L"DisplayName", L"Wide"),
                                uninstall_test::Text(L"UninstallString", L"C:\\w.exe")},
                               reg::KEY_WOW64_64KEY);
  uninstall_test::WriteProgram(reg::HKEY_CURRENT_USER, L"Mine",
                               {uninstall_test::Text(L"DisplayName", L"Mine"),
                                uninstall_test::Text(L"UninstallString", L"C:\\m.exe")});
  ASSERT_TRUE(OpenAndScan());
  // What the buttons open is recorded, not started.
  platform::SetShellRecordingForTesting(true);
  platform::TakeRecordedShellCalls();
  const auto open_details = [&](const wchar_t* name) {
    HoverAt(Find(L"label_name", RowNamed(name)));
    ClickAt(Find(L"btn_showtip", RowNamed(name)));
  };
  const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::wstring regedit = platform::shellfolders::WindowsFolder() + L"\\regedit.exe";

  open_details(L"Here");
  Driver().Click(L"tip_open_dir");
  EXPECT_FALSE(IsShown(L"tip_uninstall"));
  EXPECT_EQ(platform::TakeRecordedShellCalls(),
            (std::vector<platform::ShellCall>{{L"open", L"C:\\Program Files\\Here", L""}}));
  open_details(L"Gone");
  Driver().Click(L"tip_open_dir");
  EXPECT_TRUE(platform::TakeRecordedShellCalls().empty()) << "a folder that is not there is not opened";

  const struct {
    const wchar_t* program;
    std::wstring shown;
  } keys[] = {
      {L"Here", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Here"},
      {L"Wide", L"HKEY_LOCAL_MACHINE\\" + uninstall + L"Wide"},
      {L"Mine", L"HKEY_CURRENT_USER\\" + uninstall + L"Mine"},
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(Utf8(key.program));
    open_details(key.program);
    Driver().Click(L"tip_open_reg");
    EXPECT_FALSE(IsShown(L"tip_uninstall"));
    EXPECT_EQ(ReadLastKey(), key.shown);
    EXPECT_EQ(platform::TakeRecordedShellCalls(), (std::vector<platform::ShellCall>{{L"open", regedit, L""}}));
    EXPECT_EQ(form_->PageClicks().back(), std::make_pair(std::wstring(L"tip_open_reg"), true));
  }
  // A key gone since the scan: no editor, and the main window keeps its search box.
  open_details(L"Here");
  ASSERT_EQ(reg::RegDeleteKeyExW(reg::HKEY_LOCAL_MACHINE, uninstall + L"Here", reg::KEY_WOW64_32KEY), 0u);
  Driver().Click(L"tip_open_reg");
  EXPECT_TRUE(platform::TakeRecordedShellCalls().empty());
  EXPECT_EQ(form_->PageClicks().back(), std::make_pair(std::wstring(L"tip_open_reg"), false));
}

// Icons: the program's own, the Windows Installer's for a program whose icon is gone, none for a file without one.
// Twins: a program of the same name under the same key path in both views of the machine. Each row stands for its
// own key: its details open that key, and acting on it never acts on the other's.
TEST_F(UninstallPageTest, TwinsInTheTwoRegistryViewsEachStandForTheirOwnKey) {
  for (const reg::REGSAM view : {reg::KEY_WOW64_32KEY, reg::KEY_WOW64_64KEY}) {
    uninstall_test::WriteProgram(reg::HKEY_LOCAL_MACHINE, L"Twin",
                                 {uninstall_test::Text(L"DisplayName", L"Twin"),
                                  uninstall_test::Text(L"UninstallString", L"C:\\t.exe")},
                                 view);
  }
  ASSERT_TRUE(OpenAndScan());
  ASSERT_EQ(RowNames(), Names({L"Twin", L"Twin"}));
  platform::SetShellRecordingForTesting(true);
  platform::TakeRecordedShellCalls();
  const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Twin";
  for (UninstallItem* row : Rows()) {
    const bool wide = row->GetKept().in64BitView;
    SCOPED_TRACE(wide ? "the 64-bit twin" : "the 32-bit twin");
    HoverAt(Find(L"label_name", row));
    ClickAt(Find(L"btn_showtip", row));
    Driver().Click(L"tip_open_reg");
    EXPECT_EQ(ReadLastKey(), wide ? L"HKEY_LOCAL_MACHINE\\" + uninstall
                                  : L"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\"
                                    L"Uninstall\\Twin");
  }
  // Each twin's identity is its own: the other's row acting at its index starts nothing.
  const std::vector<UninstallEntry> entries = manager_->CopyEntries();
  ASSERT_EQ(entries.size(), 2u);
  UninstallEntryIdentity other = IdentityOf(entries[1]);
  EXPECT_NE(IdentityOf(entries[0]), other);
  EXPECT_EQ(manager_->Uninstall(0, other), 0);
}

TEST_F(UninstallPageTest, RowsAndDetailsShowTheProgramsIcons) {
  // Where the registry's spelling of the Windows Installer's program leads.
  vztest::WriteBytes(program_->DriveCHost("Windows/SYSTEM32/MsiExec.exe"),
                     icon_test::ProgramWithIcons({{48, 32, 0xff3060c0}}));
  vztest::WriteBytes(program_->DriveCHost("Icons/own.ico"), icon_test::IconFile({{48, 32, 0xffc04020}}));
  vztest::WriteBytes(program_->DriveCHost("Icons/plain.txt"), "no picture");
  WritePrograms({
      {.name = L"Own", .icon = L"\"C:\\Icons\\own.ico\",0"},
      {.name = L"Lost", .icon = L"C:\\Icons\\lost.exe,0"},
      {.name = L"Textual", .icon = L"C:\\Icons\\plain.txt"},
  });
  ASSERT_TRUE(OpenAndScan());
  const auto centre = [](const BitmapControl* control) {
    return control ? std::optional<bool>(control->HasBitmap()) : std::nullopt;
  };
  EXPECT_EQ(centre(dynamic_cast<BitmapControl*>(Find(L"control_img", RowNamed(L"Own")))), true);
  EXPECT_EQ(centre(dynamic_cast<BitmapControl*>(Find(L"control_img", RowNamed(L"Lost")))), true);
  EXPECT_EQ(centre(dynamic_cast<BitmapControl*>(Find(L"control_img", RowNamed(L"Textual")))), false);
  const kit::Image shown = form_->PaintToImage(false);
  for (const auto& [name, colour] : {std::pair{L"Own", 0xffc04020u}, {L"Lost", 0xff3060c0u}}) {
    const ui::UiRect icon = Find(L"control_img", RowNamed(name))->GetPos();
    EXPECT_EQ(shown.ColorAt((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2).argb, colour) << Utf8(name);
  }
  // The details panel shows the same icon, in place of the skin's picture; a program without an icon gets the
  // skin's picture back.
  auto* tip_image = dynamic_cast<BitmapControl*>(Find(L"tip_image"));
  ASSERT_NE(tip_image, nullptr);
  const std::wstring skin_picture = tip_image->GetBkImage();
  for (int i = 0; i < 3; ++i) {
    kit::SendMessage(form_hwnd_, WM_ZEDAROV_UNINSTALL_TIP, static_cast<WPARAM>(RowNamed(L"Own")->GetEntryIndex()), 0);
  }
  EXPECT_TRUE(tip_image->HasBitmap());
  EXPECT_TRUE(tip_image->GetBkImage().empty());
  kit::SendMessage(form_hwnd_, WM_ZEDAROV_UNINSTALL_TIP, static_cast<WPARAM>(RowNamed(L"Textual")->GetEntryIndex()),
                   0);
  EXPECT_FALSE(tip_image->HasBitmap());
  EXPECT_EQ(tip_image->GetBkImage(), skin_picture);
}

// A leftover row's picture is downloaded while the list shows: the row shows it once the file is there.
TEST_F(UninstallPageTest, ALeftoverRowShowsItsPictureOnceItIsDownloaded) {
  WriteLeftovers();
  ASSERT_TRUE(OpenAndScan());
  UninstallItem* row = RowNamed(kLeftoverDemo);
  ASSERT_NE(row, nullptr);
  const auto centre_of_icon = [&] {
    const ui::UiRect icon = Find(L"control_img", RowNamed(kLeftoverDemo))->GetPos();
    return form_->PaintToImage(false).ColorAt((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2).argb;
  };
  const std::uint32_t before = centre_of_icon();
  ui::Bitmap picture(48, 48);
  picture.Fill(ui::Color{0xffd04030});
  std::filesystem::create_directories(program_->ProgramHost("data/softicon/softicon48"));
  ASSERT_TRUE(kit::WritePng(picture, program_->ProgramHost("data/softicon/softicon48/9001.png")));
  EXPECT_NE(before, 0xffd04030u);
  // The next time the list is shown again (a filter, a search, a scan's end).
  Driver().Click(L"opt_uninstall_remain");
  EXPECT_EQ(centre_of_icon(), 0xffd04030u);
}

// The list changed under the page: a program removed by other means goes from its row at once; a row whose
// entry moved starts nothing and the page shows the list as it is.
TEST_F(UninstallPageTest, RowsThatNoLongerMatchTheListStartNothing) {
  const std::int64_t now = Now();
  const std::string ran = program_->root().Host("ran.txt");
  WritePrograms({
      {.name = L"Target", .written = now - 2 * kDay,
       .uninstall = WriteScriptUninstaller(L"Target", "echo ran > '" + ran + "'\n")},
      {.name = L"Removed Elsewhere", .written = now - 3 * kDay},
  });
  ASSERT_TRUE(OpenAndScan());

  // Its key went while the page showed it; its uninstaller is gone too: the check finds it gone.
  ASSERT_EQ(reg::RegDeleteKeyExW(reg::HKEY_LOCAL_MACHINE,
                                 L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Removed Elsewhere",
                                 reg::KEY_WOW64_32KEY),
            0u);
  ClickAt(ActionOf(RowNamed(L"Removed Elsewhere")));
  ASSERT_TRUE(RunUntilIdleRows());
  EXPECT_EQ(RowNames(), Names({L"Target"}));

  // A newer program arrives in the list (another check read the keys again): Target's row now names an index
  // that holds another program.
  WritePrograms({{.name = L"Newcomer", .written = now - 1 * kDay}});
  manager_->VerifyUninstalled(L"nothing");
  ASSERT_TRUE(RunUntilReports(2));
  ClickAt(ActionOf(RowNamed(L"Target")));
  loop_.RunUntil([] { return false; }, 300ms);
  EXPECT_EQ(ReportDetails().size(), 2u) << "an uninstall of the program the row showed was started anyway";
  EXPECT_EQ(RowNames(), Names({L"Newcomer", L"Target"}));
  for (UninstallItem* row : Rows()) EXPECT_TRUE(ActionOf(row)->IsEnabled());
  // From its new row its uninstall starts; its uninstaller, a script and no Windows program, never runs, and the
  // registry, which still lists it, decides.
  ClickAt(ActionOf(RowNamed(L"Target")));
  ASSERT_TRUE(RunUntilReports(3));
  EXPECT_EQ(ReportDetails(),
            (std::vector<std::string>{MakeUninstallReportJson(L"Removed Elsewhere", 1, L"uninstall_success"),
                                      MakeUninstallReportJson(L"Target", 2, L"uninstall_error"),
                                      MakeUninstallReportJson(L"nothing", 1, L"uninstall_success")}));
  EXPECT_FALSE(vztest::Exists(ran));
}

// The list changed under the page (another check read the keys again): rows that no longer stand for the entry at
// their index show no details, and a leftover row whose entry moved asks no question; the page shows the list as
// it is.
TEST_F(UninstallPageTest, RowsWhoseEntryMovedShowNoDetailsAndAskNothing) {
  WriteUsualMachine();
  const std::string settings = LeftoverSettingsHost();
  ASSERT_TRUE(OpenAndScan());
  kit::test::SetMessageBoxResponder([](const std::wstring&, const std::wstring&, UINT) { return IDYES; });
  // Newcomer lands between Delta Player and Big Studio: the rows from Big Studio on name other entries now.
  WritePrograms({{.name = L"Newcomer", .written = Now() - 10 * kDay}});
  manager_->VerifyUninstalled(L"nothing");

  struct Case {
    const wchar_t* row;
    bool shows_details;
  };
  for (const Case& c : {Case{L"Delta Player", true}, Case{L"Big Studio", false}, Case{L"Alpha Editor", false}}) {
    SCOPED_TRACE(Utf8(c.row));
    if (IsShown(L"tip_uninstall")) Driver().Click(L"btn_tip_close");
    UninstallItem* row = RowNamed(c.row);
    ASSERT_NE(row, nullptr);
    HoverAt(Find(L"label_name", row));
    ClickAt(Find(L"btn_showtip", row));
    EXPECT_EQ(IsShown(L"tip_uninstall"), c.shows_details);
    if (c.shows_details) {
      EXPECT_EQ(TextOf(L"tip_name"), c.row);
    }
  }

  ClickAt(ActionOf(RowNamed(kLeftoverDemo)));
  EXPECT_TRUE(kit::test::MessageBoxCalls().empty()) << "a question about the entry now at the row's index";
  ASSERT_TRUE(RunUntilIdleRows());
  EXPECT_TRUE(vztest::Exists(settings + "/settings.ini"));
  EXPECT_EQ(RowNames(), Names({L"Calc Pro", L"Delta Player", L"Newcomer", L"Big Studio", L"Alpha Editor",
                               kLeftoverDemo, kDemoTool}));
}

// A leftover clean deletes files: the user is asked first, with what goes, and "no" deletes nothing.
TEST_F(UninstallPageTest, ALeftoverCleanIsConfirmedFirstAndTakesOnlyItsRow) {
  WriteUsualMachine();
  const std::string settings = LeftoverSettingsHost();
  ASSERT_TRUE(OpenAndScan());
  int answer = IDNO;
  kit::test::SetMessageBoxResponder([&](const std::wstring&, const std::wstring&, UINT) { return answer; });

  ClickAt(ActionOf(RowNamed(kLeftoverDemo)));
  const std::vector<kit::test::DialogCall> asked = kit::test::MessageBoxCalls();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, L"提示");
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(asked[0].owner, form_hwnd_);
  EXPECT_NE(asked[0].text.find(kLeftoverDemo), std::wstring::npos);
  EXPECT_NE(asked[0].text.find(platform::shellfolders::RoamingAppDataFolder() + L"\\VzLeftoverDemo"),
            std::wstring::npos);
  EXPECT_NE(asked[0].text.find(L"无法恢复"), std::wstring::npos);
  Driver().Settle();
  EXPECT_TRUE(vztest::Exists(settings + "/settings.ini"));
  for (UninstallItem* row : Rows()) EXPECT_TRUE(ActionOf(row)->IsEnabled());

  answer = IDYES;
  ClickAt(ActionOf(RowNamed(kLeftoverDemo)));
  ASSERT_TRUE(RunUntilIdleRows());
  EXPECT_FALSE(vztest::Exists(settings));
  EXPECT_EQ(RowNames(), Names({L"Calc Pro", L"Delta Player", L"Big Studio", L"Alpha Editor", kDemoTool}));
  EXPECT_EQ(TextOf(L"opt_uninstall_remain"), L"卸载残留(1)");
  EXPECT_EQ(TextOf(L"lbl_residual_count"), L"1");
  EXPECT_TRUE(IsShown(L"lbl_residual_dot"));
  // An ordinary uninstall asks nothing here: the program's own uninstaller asks its own questions.
  EXPECT_EQ(kit::test::MessageBoxCalls().size(), 2u);
}

// A leftover clean says what happened. A folder of the row swapped for a link between the question and the clean
// keeps what is behind the link: with the row's own folder swapped nothing is deleted, with a folder inside it what
// lies beside that folder is; either way the clean failed and the row stays, showing what is left and its size.
TEST_F(UninstallPageTest, ALeftoverCleanSucceedsOnlyWhenWhatItsRowShowedIsGone) {
  WriteUsualMachine();
  const std::string settings =
      platform::fs::ToHostPath(platform::shellfolders::RoamingAppDataFolder() + L"\\VzLeftoverDemo").value_or("");
  ASSERT_FALSE(settings.empty());
  vztest::WriteBytes(settings + "/settings.ini", std::string(200000, 's'));
  ASSERT_TRUE(OpenAndScan());
  ASSERT_EQ(TextOf(L"label_size", RowNamed(kLeftoverDemo)), FormatSizeText(203000));
  const auto swap_for_link = [](const std::string& folder) {
    std::filesystem::rename(folder, folder + ".moved");
    std::filesystem::create_directory_symlink(folder + ".moved", folder);
  };

  // The row's own folder: nothing is deleted, and nothing of the row is gone.
  kit::test::SetMessageBoxResponder([&](const std::wstring&, const std::wstring&, UINT) {
    swap_for_link(settings);
    return IDYES;
  });
  ClickAt(ActionOf(RowNamed(kLeftoverDemo)));
  ASSERT_TRUE(RunUntilIdleRows());
  ASSERT_NE(RowNamed(kLeftoverDemo), nullptr) << "the row went although nothing was deleted";
  EXPECT_EQ(TextOf(L"label_size", RowNamed(kLeftoverDemo)), FormatSizeText(203000));
  EXPECT_TRUE(vztest::Exists(settings + ".moved/settings.ini"));
  EXPECT_TRUE(vztest::Exists(settings + ".moved/cache/index.dat"));
  ASSERT_TRUE(RunUntilReports(1));
  EXPECT_EQ(ReportDetails(), std::vector<std::string>{MakeUninstallReportJson(kLeftoverDemo, 2, L"clean_error")});
  std::filesystem::remove(settings);
  std::filesystem::rename(settings + ".moved", settings);

  // A folder inside it: the settings file beside it goes, what lies behind the link stays, and so does the row.
  kit::test::SetMessageBoxResponder([&](const std::wstring&, const std::wstring&, UINT) {
    swap_for_link(settings + "/cache");
    return IDYES;
  });
  ClickAt(ActionOf(RowNamed(kLeftoverDemo)));
  ASSERT_TRUE(RunUntilIdleRows());
  EXPECT_FALSE(vztest::Exists(settings + "/settings.ini"));
  EXPECT_TRUE(vztest::Exists(settings + "/cache.moved/index.dat"));
  ASSERT_NE(RowNamed(kLeftoverDemo), nullptr);
  EXPECT_EQ(TextOf(L"label_size", RowNamed(kLeftoverDemo)), FormatSizeText(3000)) << "the row shows a stale size";
  ASSERT_TRUE(RunUntilReports(2));
  EXPECT_EQ(ReportDetails(), (std::vector<std::string>{MakeUninstallReportJson(kLeftoverDemo, 2, L"clean_error"),
                                                       MakeUninstallReportJson(kLeftoverDemo, 2, L"clean_error")}));
}

TEST_F(UninstallPageTest, ARescanStartsTheListAfreshWithoutDoubles) {
  WriteUsualMachine();
  ASSERT_TRUE(OpenAndScan());
  Driver().Click(L"opt_uninstall_big");
  Search(L"Big");
  ChooseSort(2);
  WritePrograms({{.name = L"Echo Tool", .estimated_size_kb = 10, .written = Now() - 2 * kDay}});
  ASSERT_TRUE(Rescan());
  EXPECT_EQ(RowNames(), Names({L"Calc Pro", L"Echo Tool", L"Delta Player", L"Big Studio", L"Alpha Editor",
                               kLeftoverDemo, kDemoTool}));
  EXPECT_EQ(TextOf(L"opt_uninstall_all"), L"全部(7)");
  EXPECT_EQ(TextOf(L"opt_uninstall_last"), L"最近安装(3)");
  EXPECT_TRUE(dynamic_cast<ui::Option*>(Find(L"opt_uninstall_all"))->IsSelected());
  EXPECT_EQ(TextOf(L"edit_uninstall_search"), L"");
  EXPECT_EQ(TextOf(L"combo_uninstall_sort"), L"安装时间");
  EXPECT_TRUE(IsShown(L"main_uninstall"));
  EXPECT_TRUE(IsShown(L"btn_rescan"));
}

// A filter or search chosen while a scan delivers its rows rebuilds from this scan's rows so far; the rows still to
// come are added as they arrive, whatever the filter; nothing of the previous scan comes back.
TEST_F(UninstallPageTest, AFilterChosenDuringAScanShowsOnlyThatScansRows) {
  WriteUsualMachine();
  ASSERT_TRUE(OpenAndScan());
  // Since the first scan: Calc Pro went, Echo Pro came.
  ASSERT_EQ(reg::RegDeleteKeyExW(reg::HKEY_LOCAL_MACHINE,
                                 L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Calc Pro",
                                 reg::KEY_WOW64_32KEY),
            0u);
  WritePrograms({{.name = L"Echo Pro", .written = Now() - kDay / 2}});
  const int first_scan = 6;
  form_->SetAfterEntry([&](int delivered) {
    if (delivered == first_scan + 2) Driver().Click(L"opt_uninstall_last");
    if (delivered == first_scan + 3) Search(L"Pro");
  });
  ASSERT_TRUE(Rescan());
  // Echo Pro and Delta Player had come: the recent filter keeps both; then Big Studio came, and the search for
  // "Pro" kept Echo Pro alone; the rest came after. Calc Pro, of the first scan, never shows again.
  EXPECT_EQ(RowNames(), Names({L"Echo Pro", L"Alpha Editor", kLeftoverDemo, kDemoTool}));
  EXPECT_EQ(TextOf(L"opt_uninstall_all"), L"全部(6)");
  // Once the scan is over a rebuild takes the whole list.
  Search(L"");
  EXPECT_EQ(RowNames(), Names({L"Echo Pro", L"Delta Player"}));
}

// A machine with thousands of programs: every one listed and counted; a search, the sort box and the filters
// answer over all of them.
TEST_F(UninstallPageTest, ThousandsOfProgramsAreListedSearchedSortedAndFiltered) {
  constexpr std::size_t kCount = 3000;
  WriteManyPrograms(kCount);
  ASSERT_TRUE(OpenAndScan());
  EXPECT_EQ(Rows().size(), kCount);
  EXPECT_EQ(TextOf(L"opt_uninstall_all"), L"全部(3000)");
  EXPECT_EQ(TextOf(L"opt_uninstall_big"), L"大软件(300)");
  // "程序 29", "程序 290"…"程序 299", "程序 2900"…"程序 2999".
  Search(L"程序 29");
  ASSERT_EQ(Rows().size(), 111u);
  ChooseSort(2);
  EXPECT_EQ(RowNames().front(), L"程序 29");
  EXPECT_EQ(RowNames()[1], L"程序 290");
  EXPECT_EQ(RowNames().back(), L"程序 2999");
  Driver().Click(L"opt_uninstall_big");
  EXPECT_EQ(RowNames().size(), 11u);
  EXPECT_EQ(RowNames().front(), L"程序 290");
  Search(L"");
  EXPECT_EQ(Rows().size(), 300u);
  Driver().Click(L"opt_uninstall_all");
  ASSERT_EQ(Rows().size(), kCount);
  ChooseSort(1);
  std::uint64_t previous = UINT64_MAX;
  for (UninstallItem* row : Rows()) {
    EXPECT_LE(row->GetSize(), previous);
    previous = row->GetSize();
  }
  Driver().Wheel(L"uninstall_list", -20);
  EXPECT_EQ(Rows().size(), kCount);
}

TEST(UninstallRowDateTest, TheDateIsTheCalendarDayOrADashWithoutOne) {
  EXPECT_EQ(FormatInstallDate({2023, 3, 0, 5}), L"2023-03-05 \n");
  EXPECT_EQ(FormatInstallDate({1999, 12, 0, 31, 23, 59}), L"1999-12-31 \n");
  EXPECT_EQ(FormatInstallDate({UnsetInstallYear}), L"-");
}

// Names, versions and paths as other programs write them: long, odd and unprintable; the page shows them and
// stays usable.
TEST_F(UninstallPageTest, OddTextsFromTheRegistryAreShownAsTheyAre) {
  const std::wstring long_name(500, L'长');
  const std::wstring odd_name = L"Zero\u200bWidth \u202eRTL\u202c 😀 tab\there";
  const std::wstring long_path = L"C:\\" + std::wstring(300, L'p') + L"\\x";
  WritePrograms({
      {.name = long_name, .key = L"Long", .written = Now() - kDay, .version = std::wstring(400, L'9'),
       .publisher = std::wstring(400, L'P'), .location = long_path},
      {.name = odd_name, .key = L"Odd", .written = Now() - 2 * kDay, .version = L"\u00a0", .publisher = L"\"quoted\"",
       .uninstall = L"\"unterminated"},
  });
  ASSERT_TRUE(OpenAndScan());
  ASSERT_EQ(RowNames(), (std::vector<std::wstring>{long_name, odd_name}));
  for (UninstallItem* row : Rows()) {
    EXPECT_LE(Find(L"label_name", row)->GetPos().Width(), ui::DpiManager::ScaleInt(250));
    kit::SendMessage(form_hwnd_, WM_ZEDAROV_UNINSTALL_TIP, static_cast<WPARAM>(row->GetEntryIndex()), 0);
    Driver().Settle();
    EXPECT_EQ(TextOf(L"tip_name"), row->GetName());
    EXPECT_LE(Find(L"tip_name")->GetPos().Width(), ui::DpiManager::ScaleInt(180));
  }
  Search(L"😀");
  EXPECT_EQ(RowNames(), (std::vector<std::wstring>{odd_name}));
  Search(std::wstring(600, L'长'));
  EXPECT_TRUE(RowNames().empty());
  const kit::Image shown = form_->PaintToImage(false);
  EXPECT_GT(shown.Width(), 0);
}

}  // namespace
}  // namespace uninstall_page_test
