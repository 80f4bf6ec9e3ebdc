/*
 * Runs the uninstall page's tests in a kit window that loads the main skin, builds an
 * `UninstallPage` over it and routes the manager's window messages and the root's bubbled clicks
 * and selections into that page. `SetUp` installs the skin archive's image cache before any window
 * exists, and `TearDown` closes the window and waits for it to go before clearing that cache. A
 * test calls `OpenAndScan` first: it creates the form, picks a headless or real driver by
 * `RealInput`, starts the manager and waits for a scan pass to end. The finders, pointer helpers
 * and sort and search steps all work through that form and driver. The writers put programs and
 * leftovers into the Windows root before a scan reads them.
 */
#include "shell/uninstall_page_test_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "foundation/messages/window_messages.h"
#include "kit/comp/dialog_responders.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/image_png.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/combo.h"
#include "kit/windows/combo_drop_wnd.h"
#include "kit/windows/screen.h"
#include "kit/ui/label.h"
#include "kit/ui/list_box.h"
#include "kit/ui/native_child_control.h"
#include "kit/ui/option.h"
#include "kit/ui/rich_edit.h"
#include "platform/fs/path_map.h"
#include "platform/process/shell_execute.h"
#include "platform/registry/registry.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"
#include "shell/bitmap_control.h"
#include "shell/shell_file_icon.h"
#include "testing/file_helpers.h"


namespace uninstall_page_test {

namespace reg = platform::registry;
using uninstall_test::Number;
using uninstall_test::RegValue;
using uninstall_test::Text;

namespace {


// Integer midpoint of each axis, rounded down for positive values: a rect from left 10 to right 21
// gives x 15.
ui::CPoint CentreOf(const ui::UiRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Used for gtest failure messages and for the key names written into the hive file.
std::string NameUtf8(const std::wstring& text) { return platform::text::WideToUtf8(text); }

}  // namespace

// Gives the skin its two custom classes; any other class name gets nullptr.
ui::Control* PageForm::CreateControl(const std::wstring& class_name) {
  if (class_name == L"BitmapControl") return new BitmapControl;
  // The browser view: the kit's placeholder for a native child.
  if (class_name == L"CefControl") return new ui::NativeChildControl;
  return nullptr;
}

// The hooks tie the page back to this form: controls come from `CreateControl`, an update-list
// load only bumps a counter the tests read, and the shared manager is passed through.
void PageForm::InitWindow() {
  UninstallPageHooks hooks;
  hooks.create_control = [this](const std::wstring& class_name) { return CreateControl(class_name); };
  hooks.load_update_list = [this] { ++update_list_loads_; };
  hooks.manager = manager_;
  page_ = std::make_unique<UninstallPage>(*this, std::move(hooks));
  page_->InitUninstallPage();
  // The uninstall tab's boxes.
  for (const wchar_t* hidden : {L"cef_control", L"vbox_loading", L"main_head_box"}) {
    if (ui::Control* control = FindControl(hidden)) control->SetVisible(false);
  }
  for (const wchar_t* shown : {L"main_uninstall", L"main_uninstall_head_box"}) {
    if (ui::Control* control = FindControl(shown)) control->SetVisible(true);
  }
  if (auto* tab = dynamic_cast<ui::Option*>(FindControl(L"opt_uninstall"))) tab->Selected(true);
  // A click reaches the page only with a sender. It is recorded only when `OnClick` returns a
  // value, with that value as the reset flag, and the handler returns true in every case.
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](const ui::EventArgs& event) {
    if (!event.pSender) return true;
    if (std::optional<bool> reset = page_->OnClick(event.pSender->GetName(), event.pSender)) {
      page_clicks_.emplace_back(event.pSender->GetName(), *reset);
    }
    return true;
  }));
  GetRoot()->AttachBubbledEvent(ui::kEventSelect, ToWeakCallback([this](const ui::EventArgs& event) {
    return page_->OnSelect(event);
  }));
}

// Each of the manager's custom messages goes to the page and returns 1 without the base handler. A
// left press is shown to the page and then still falls through to the base handler.
LRESULT PageForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      if (page_) page_->OnLeftButtonDown(ui::PointFromLParam(lParam));
      break;
    case WM_ZEDAROV_UNINSTALL_ENTRY:
      // wParam carries the address of an `UninstallEntry`. `entries_` counts rows for this window
      // only, so the third delivered row calls `after_entry_` with 3.
      page_->AddUninstallRow(*reinterpret_cast<const UninstallEntry*>(wParam));
      ++entries_;
      if (after_entry_) after_entry_(entries_);
      return 1;
    case WM_ZEDAROV_UNINSTALL_SCAN_DONE:
      page_->OnScanDone();
      return 1;
    case WM_ZEDAROV_UNINSTALL_SOFT:
      page_->OnUninstallSoft(static_cast<int>(wParam));
      return 1;
    case WM_ZEDAROV_UNINSTALL_TIP:
      page_->ShowUninstallTip(static_cast<int>(wParam));
      return 1;
    case WM_ZEDAROV_UNINSTALL_RESULT:
      // lParam is read only as zero or nonzero.
      page_->OnUninstallResult(static_cast<int>(wParam), lParam != 0);
      return 1;
    default:
      break;
  }
  return ui::WindowImplBase::HandleMessage(message, wParam, lParam);
}

// Order matters: the base fixture first, then the real display (only for real input), the harness
// at `Scale`, the embedded archive, and the image cache that every later window draws from. A
// failed ASSERT ends SetUp there.
void PageTest::SetUp() {
  UninstallTest::SetUp();
  ClearShellFileIcons();
  if (RealInput()) {
    display_ = std::make_unique<kit::test::RealDisplay>();
    ASSERT_TRUE(display_->ok());
  }
  harness_ = std::make_unique<kit::DefaultSkinHarness>(Scale());
  ASSERT_TRUE(harness_->IsLoaded());
  ASSERT_TRUE(archive_.OpenFromMemory(EmbeddedSkinArchive()));
  source_ = std::make_unique<kit::ArchiveImageSource>(archive_);
  images_ = std::make_unique<kit::ImageCache>(*source_, kit::DefaultSkinHarness::kThemeRoot);
  ui::WindowImplBase::SetImageCache(images_.get());
  ui::ComboDropWnd::Install();
}

// The driver goes first because it points at the form. A window still alive is closed, and the
// loop runs for up to 10 seconds until its handle no longer maps to a window, so nothing still
// draws when the image cache is cleared below.
void PageTest::TearDown() {
  driver_.reset();
  if (ui::WindowImplBase* alive = ui::WindowImplBase::FromHandle(form_hwnd_)) {
    alive->Close();
    loop_.RunUntil([&] { return ui::WindowImplBase::FromHandle(form_hwnd_) == nullptr; }, std::chrono::seconds(10));
  }
  kit::test::SetMessageBoxResponder(nullptr);
  platform::SetShellRecordingForTesting(false);
  UninstallTest::TearDown();
  ui::WindowImplBase::SetImageCache(nullptr);
  images_.reset();
  source_.reset();
  harness_.reset();
  display_.reset();
  ClearShellFileIcons();
}

// The form is made once per test. A headless window is created visible; a real one stays hidden
// until it is centred and placed.
bool PageTest::OpenAndScan() {
  form_ = new PageForm(manager_);
  form_hwnd_ = form_->Create(nullptr, L"澄川软件管家", WS_POPUP | (RealInput() ? 0 : WS_VISIBLE), 0);
  if (!form_hwnd_) return false;
  if (RealInput()) {
    form_->CenterWindow();
    // Taller than the screen at large scales: the head stays on it.
    const ui::UiRect placed = form_->GetWindowRect();
    // Only the top is clamped, to 0, keeping the left and the size, so the head box stays
    // reachable at large scales.
    if (placed.top < 0) form_->SetWindowPos(nullptr, placed.left, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    form_->ShowWindow(true, true);
    auto driver = std::make_unique<PointDriver<kit::test::RealDriver>>(form_);
    real_driver_ = driver.get();
    // The lambdas hold the raw driver pointer, so they are valid only while `driver_` owns that
    // driver. `real_driver_` is set only in this branch.
    click_at_ = [d = driver.get()](ui::CPoint at) { d->ClickAtPoint(at); };
    move_to_ = [d = driver.get()](ui::CPoint at) { d->MoveToPoint(at); };
    driver_ = std::move(driver);
  } else {
    auto driver = std::make_unique<PointDriver<kit::test::Driver>>(form_);
    click_at_ = [d = driver.get()](ui::CPoint at) { d->ClickAtPoint(at); };
    move_to_ = [d = driver.get()](ui::CPoint at) { d->MoveToPoint(at); };
    driver_ = std::move(driver);
  }
  // The pass count is read before `Start`, so a pass that ended earlier cannot satisfy the wait.
  // The wait needs both a new pass and the page no longer scanning.
  const std::int32_t passes = manager_->PassCount();
  manager_->Start(form_hwnd_);
  const bool done = RunUntil([&] { return manager_->PassCount() > passes && !Page().IsScanning(); });
  Driver().Settle();
  return done;
}

// Same wait as `OpenAndScan`, started by a click on the page's rescan button instead of `Start`.
bool PageTest::Rescan() {
  const std::int32_t passes = manager_->PassCount();
  Driver().Click(L"btn_rescan");
  const bool done = RunUntil([&] { return manager_->PassCount() > passes && !Page().IsScanning(); });
  Driver().Settle();
  return done;
}

// Items that are not visible are left out. A skin without the list gives an empty vector rather
// than a failure.
std::vector<UninstallItem*> PageTest::Rows() {
  std::vector<UninstallItem*> rows;
  auto* list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"uninstall_list"));
  if (!list) return rows;
  for (std::size_t i = 0; i < list->GetCount(); ++i) {
    auto* row = dynamic_cast<UninstallItem*>(list->GetItemAt(i));
    if (row && row->IsVisible()) rows.push_back(row);
  }
  return rows;
}

std::vector<std::wstring> PageTest::RowNames() {
  std::vector<std::wstring> names;
  for (UninstallItem* row : Rows()) names.push_back(TextOf(L"label_name", row));
  return names;
}

// Matches the row control's own name, not its label text. On no match it records a failure and
// returns nullptr.
UninstallItem* PageTest::RowNamed(const std::wstring& name) {
  for (UninstallItem* row : Rows()) {
    if (row->GetName() == name) return row;
  }
  ADD_FAILURE() << "no row named " << NameUtf8(name);
  return nullptr;
}

ui::Control* PageTest::Find(const std::wstring& name, ui::Box* scope) {
  // A row builds its controls when it first shows; looking into one off screen is scrolling to it.
  if (auto* row = dynamic_cast<UninstallItem*>(scope)) row->BuildParts();
  // With no scope the whole form is searched.
  return scope ? scope->FindSubControl(name) : form_->FindControl(name);
}

// A rich edit is tried before a label. A control that is neither records a failure and yields an
// empty string.
std::wstring PageTest::TextOf(const std::wstring& name, ui::Box* scope) {
  ui::Control* control = Find(name, scope);
  if (auto* edit = dynamic_cast<ui::RichEdit*>(control)) return edit->GetText();
  if (auto* label = dynamic_cast<ui::Label*>(control)) return label->GetText();
  ADD_FAILURE() << "no text control named " << NameUtf8(name);
  return {};
}

bool PageTest::IsShown(const std::wstring& name, ui::Box* scope) {
  ui::Control* control = Find(name, scope);
  return control && control->IsEffectivelyVisible();
}

// Settling first lets a pending layout finish, so the visibility check and `GetPos` are current.
// The click lands at that centre in client coordinates.
void PageTest::ClickAt(ui::Control* control) {
  ASSERT_NE(control, nullptr);
  Driver().Settle();
  ASSERT_TRUE(control->IsEffectivelyVisible());
  click_at_(CentreOf(control->GetPos()));
}

// Unlike `ClickAt`, it does not require the control to be visible.
void PageTest::HoverAt(ui::Control* control) {
  ASSERT_NE(control, nullptr);
  Driver().Settle();
  move_to_(CentreOf(control->GetPos()));
}

void PageTest::PressAt(ui::CPoint client_point) { click_at_(client_point); }

ui::Button* PageTest::ActionOf(UninstallItem* row) {
  // A null row gives nullptr without searching.
  return dynamic_cast<ui::Button*>(row ? Find(L"btn_uninstall", row) : nullptr);
}

// Polls until every visible row's uninstall button is enabled; a disabled button counts as a
// running action. With no rows it is true at once.
bool PageTest::RunUntilIdleRows(int seconds) {
  return RunUntil(
      [&] {
        for (UninstallItem* row : Rows()) {
          if (!ActionOf(row)->IsEnabled()) return false;
        }
        return true;
      },
      seconds);
}

// Intersects the content rect with the monitor work area, both in client coordinates. With content
// 1200 high and the work area's bottom at client y 1040, the result ends at 1040.
ui::UiRect PageTest::OnScreen() {
  const ui::UiRect content = form_->GetContentRect();
  const ui::UiRect screen = ui::GetMonitorWorkArea(form_->ClientToScreen({content.left, content.top}));
  const ui::CPoint top_left = form_->ScreenToClient({screen.left, screen.top});
  const ui::CPoint bottom_right = form_->ScreenToClient({screen.right, screen.bottom});
  return {std::max(content.left, top_left.x), std::max(content.top, top_left.y),
          std::min(content.right, bottom_right.x), std::min(content.bottom, bottom_right.y)};
}

void PageTest::ExpectShowsItsPaint() {
  ASSERT_NE(real_driver_, nullptr);
  // A repaint only queued is drawn in the frame to come: the loop runs once to it first (comparing the screen
  // on every turn of the loop would keep GTK from drawing).
  real_driver_->Settle();
  const ui::UiRect shown = OnScreen();
  const ui::UiRect content = form_->GetContentRect();
  const kit::Image painted = form_->PaintToImage(false);
  // Copies only the part the screen holds, offsetting each source row by content.top and each
  // column by content.left.
  kit::Image part(shown.Width(), shown.Height());
  for (int y = 0; y < shown.Height(); ++y) {
    std::copy_n(painted.Row(y + shown.top - content.top) + (shown.left - content.left), shown.Width(), part.Row(y));
  }
  kit::Image seen(0, 0);
  // X composes the window from partial repaints: where a rounded corner's anti-aliased edge was last drawn over
  // another picture, its pixels land a few steps from a whole repaint's. Anything drawn wrong or missing moves a
  // pixel much further than that.
  if (real_driver_->WaitUntilShown(shown, part, kit::CompareTolerance{8, 0.0}, &seen)) return;
  // The two pictures, to look at.
  const std::string folder = SHELL_UNINSTALL_TEST_OUTPUT;
  std::filesystem::create_directories(folder);
  // Parameterized test names contain '/', which would otherwise make a subfolder in the file path.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  kit::WritePng(seen, folder + "/" + name + ".shown.png");
  kit::WritePng(part, folder + "/" + name + ".painted.png");
  ADD_FAILURE() << "X does not show what the window paints; both pictures are in " << folder;
}

// `GetWindowRect(true)` sizes the canvas, and the form paints onto it with its own render options.
// A glyph the fonts lack raises the canvas's missing count.
void PageTest::ExpectNoMissingGlyph() {
  const ui::UiRect outer = form_->GetWindowRect(true);
  kit::OffscreenCanvas canvas(outer.Width(), outer.Height(), form_->GetRenderOptions());
  form_->PaintWindow(canvas.Context());
  EXPECT_EQ(canvas.Context().MissingGlyphCount(), 0);
}

// `mode` is the item's index in the drop-down list. `ArrangeNow` lays the list out so the item has
// a position to take the centre of.
void PageTest::ChooseSort(int mode) {
  Driver().Click(L"combo_uninstall_sort");
  Driver().Settle();
  auto* drop = dynamic_cast<ui::ComboDropWnd*>(
      ui::WindowImplBase::FromHandle(kit::FindWindow(ui::ComboDropWnd::kClassName, {})));
  ASSERT_NE(drop, nullptr) << "the sort box opened no drop-down";
  drop->ArrangeNow();
  ui::Control* item = drop->GetList()->GetItemAt(static_cast<std::size_t>(mode));
  ASSERT_NE(item, nullptr);
  const ui::CPoint at = CentreOf(item->GetPos());
  // The drop-down is a window of its own, driven as the page's window is.
  if (RealInput()) {
    PointDriver<kit::test::RealDriver>(drop).ClickAtPoint(at);
  } else {
    PointDriver<kit::test::Driver>(drop).ClickAtPoint(at);
  }
  Driver().Settle();
}

// Ctrl+A selects the whole text, so typing replaces it. An empty text is a backspace that deletes
// the selection.
void PageTest::Search(const std::wstring& text) {
  Driver().Focus(L"edit_uninstall_search");
  Driver().Key('A', ui::kModifierControl);
  if (text.empty()) {
    Driver().Key(VK_BACK);
  } else {
    Driver().Type(text);
  }
  Driver().Settle();
}

// The first loop writes every key under HKLM. A program with no uninstall command gets one naming
// a missing exe under C:\App\<name>, and zero or empty fields write no value.
void PageTest::WritePrograms(const std::vector<Program>& programs) {
  for (const Program& program : programs) {
    std::vector<RegValue> values = {Text(L"DisplayName", program.name)};
    values.push_back(Text(L"UninstallString", program.uninstall.empty()
                                                  ? L"C:\\App\\" + program.name + L"\\missing.exe /S"
                                                  : program.uninstall));
    if (program.estimated_size_kb != 0) values.push_back(Number(L"EstimatedSize", program.estimated_size_kb));
    if (!program.version.empty()) values.push_back(Text(L"DisplayVersion", program.version));
    if (!program.publisher.empty()) values.push_back(Text(L"Publisher", program.publisher));
    if (!program.location.empty()) values.push_back(Text(L"InstallLocation", program.location));
    if (!program.icon.empty()) values.push_back(Text(L"DisplayIcon", program.icon));
    uninstall_test::WriteProgram(reg::HKEY_LOCAL_MACHINE, program.key.empty() ? program.name : program.key, values);
  }
  // Key times go straight into the hive file only after all keys are written, and only for
  // programs with a nonzero `written`. The doubled backslash is how the file spells one.
  for (const Program& program : programs) {
    if (program.written == 0) continue;
    // The 32-bit view of the machine's programs, as the hive file spells the key.
    uninstall_test::SetKeyTime(platform::fs::GetWindowsRoot() + "/system.reg",
                               "Uninstall\\\\" + NameUtf8(program.key.empty() ? program.name : program.key),
                               program.written);
  }
}

// Replaces the whole machine hive file with `count` generated keys; nothing written before
// survives.
void PageTest::WriteManyPrograms(int count) {
  std::string hive = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
  for (int i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "P%05d", i);
    // For i = 1 the seconds are 1600000000 + 7919 × 3000 = 1623757000.
    const long long seconds = 1600000000LL + static_cast<long long>((i * 7919) % 100000) * 3000;
    // Turns seconds since 1970 into 100-nanosecond ticks since 1601, the Windows file-time form
    // written as hex in each key's #time line.
    const unsigned long long file_time = (static_cast<unsigned long long>(seconds) + 11644473600ULL) * 10000000ULL;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%llx\n\"EstimatedSize\"=dword:%08x\n", file_time,
                  i % 10 == 0 ? 600000u : static_cast<unsigned>((i * 104729) % 90000));
    hive += std::string("[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\") + key +
            "] " + std::to_string(seconds) + "\n#time=" + numbers + "\"DisplayName\"=\"\\x7a0b\\x5e8f " +
            std::to_string(i) + "\"\n\"UninstallString\"=\"C:\\\\Apps\\\\" + key + "\\\\un.exe /S\"\n\n";
  }
  vztest::WriteBytes(program_->WindowsRootHost() + "/system.reg", hive);
}

std::wstring PageTest::WriteScriptUninstaller(const std::wstring& key, const std::string& lines) {
  const std::string host = program_->DriveCHost("App/" + NameUtf8(key) + "/un.exe");
  vztest::WriteBytes(host, "#!/bin/sh\n" + lines);
  std::filesystem::permissions(host, std::filesystem::perms::owner_all);
  return L"\"C:\\App\\" + key + L"\\un.exe\" /S";
}

// A path with no host mapping records a failure and yields an empty string.
std::string PageTest::LeftoverSettingsHost() {
  const std::optional<std::string> host =
      platform::fs::ToHostPath(platform::shellfolders::RoamingAppDataFolder() + L"\\VzLeftoverDemo");
  EXPECT_TRUE(host.has_value());
  return host.value_or("");
}

// Copies the demo rule file into the program folder. It then writes a settings file, a 3000-byte
// cache file and a file under the native Program Files view, failing the test if a folder has no
// host path.
void PageTest::WriteLeftovers() {
  vztest::WriteBytes(program_->ProgramHost("data/trashclean/trashcfg.dat"), *vztest::ReadBytes(VZ_DEMO_TRASHCFG));
  const std::optional<std::string> settings =
      platform::fs::ToHostPath(platform::shellfolders::RoamingAppDataFolder() + L"\\VzLeftoverDemo");
  ASSERT_TRUE(settings.has_value());
  vztest::WriteBytes(*settings + "/settings.ini", "[ui]\nlanguage=zh-CN\n");
  vztest::WriteBytes(*settings + "/cache/index.dat", std::string(3000, 'x'));
  const std::optional<std::string> tool =
      platform::fs::ToHostPath(platform::shellfolders::ProgramFilesFolder(
                                   platform::shellfolders::ProgramFilesView::Native) +
                               L"\\VzDemoTool");
  ASSERT_TRUE(tool.has_value());
  vztest::WriteBytes(*tool + "/readme.txt", "left behind");
}

}  // namespace uninstall_page_test
