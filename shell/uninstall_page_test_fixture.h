#pragma once
// Tests of the uninstall page: the main window's real skin ("main.xml") in a kit window wired as the main window
// wires the page (its messages, the root's clicks and selections, left presses), over a real uninstall list that
// scans the hive files of a fresh Windows root, with a real background thread for the uninstall and clean tasks
// and the devportal's client service receiving the usage events.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/render/archive_image_source.h"
#include "kit/render/image_cache.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/skin/skin_archive.h"
#include "kit/windows/real_driver.h"
#include "kit/windows/test_driver.h"
#include "kit/windows/window_impl_base.h"
#include "kit/ui/button.h"
#include "shell/uninstall_item.h"
#include "shell/uninstall_page.h"
#include "software/uninstall_test_fixture.h"

namespace uninstall_page_test {

inline constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The demo rule library's programs, as their rows name them.
inline constexpr wchar_t kLeftoverDemo[] = L"残留演示 VzLeftoverDemo";
inline constexpr wchar_t kDemoTool[] = L"演示工具 VzDemoTool";

// The main window's skin with the uninstall page shown, as the uninstall tab shows it.
class PageForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"UninstallPageForm";

  explicit PageForm(std::shared_ptr<CUninstallZedaRov> manager) : manager_(std::move(manager)) {}
  UninstallPage& Page() { return *page_; }
  int UpdateListLoads() const { return update_list_loads_; }
  // What the main window's click handler was told for each page click: reset its search box or not.
  const std::vector<std::pair<std::wstring, bool>>& PageClicks() const { return page_clicks_; }
  // Runs after each row a scan delivers, with the number delivered so far in this window.
  void SetAfterEntry(std::function<void(int)> after) { after_entry_ = std::move(after); }

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"main.xml"; }
  ui::Control* CreateControl(const std::wstring& class_name) override;
  void InitWindow() override;

 private:
  std::shared_ptr<CUninstallZedaRov> manager_;
  std::unique_ptr<UninstallPage> page_;
  int update_list_loads_ = 0;
  std::vector<std::pair<std::wstring, bool>> page_clicks_;
  std::function<void(int)> after_entry_;
  int entries_ = 0;
};

// A driver that also acts at any point of its window (list rows repeat their controls' names).
template <typename Base>
class PointDriver : public Base {
 public:
  using Base::Base;
  void ClickAtPoint(ui::CPoint at) {
    this->DeliverClick(at);
    this->Settle();
  }
  void MoveToPoint(ui::CPoint at) {
    this->DeliverMove(at);
    this->Settle();
  }
};

class PageTest : public uninstall_test::UninstallTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The scale the window is made at (percent).
  virtual int Scale() const { return 100; }
  // A real GTK window on the test's X server, driven through the server; else a headless window.
  virtual bool RealInput() const { return false; }

  // Makes the window (once per test) and lets the list scan; true once the scan has ended on the page.
  bool OpenAndScan();
  // A rescan through the page's button; true once the new scan has ended.
  bool Rescan();
  UninstallPage& Page() { return form_->Page(); }
  kit::test::Driver& Driver() { return *driver_; }

  // The rows the list shows, in order.
  std::vector<UninstallItem*> Rows();
  std::vector<std::wstring> RowNames();
  UninstallItem* RowNamed(const std::wstring& name);
  // The text of a label (or option, button) of the window, or of a row.
  std::wstring TextOf(const std::wstring& name, ui::Box* scope = nullptr);
  ui::Control* Find(const std::wstring& name, ui::Box* scope = nullptr);
  bool IsShown(const std::wstring& name, ui::Box* scope = nullptr);

  // Pointer input at a control's centre (rows repeat their controls' names), or at a client point.
  void ClickAt(ui::Control* control);
  void HoverAt(ui::Control* control);
  void PressAt(ui::CPoint client_point);
  ui::Button* ActionOf(UninstallItem* row);
  // Runs until no action of the page runs (its result arrived or nothing was started).
  bool RunUntilIdleRows(int seconds = 60);
  // Real windows: what the screen holds of the window's content (at large scales the window is taller than the
  // screen); that X shows what the window paints now (a control that changed without a repaint fails this); that
  // the window paints every glyph of its texts.
  ui::UiRect OnScreen();
  void ExpectShowsItsPaint();
  void ExpectNoMissingGlyph();
  // Picks a sort in the combo as a user does: open it, choose the item.
  void ChooseSort(int mode);
  // Types into the page's search box (the whole text replaced).
  void Search(const std::wstring& text);

  // Programs in the hives: an Uninstall subkey with that name, and what else is given.
  struct Program {
    std::wstring name{};
    std::wstring key{};  // the subkey, plain ASCII when its time is set; the name when empty
    std::uint32_t estimated_size_kb = 0;  // "EstimatedSize"; 0 writes none
    std::int64_t written = 0;             // the key's last write time, seconds since 1970; 0 leaves it
    std::wstring version{};
    std::wstring publisher{};
    std::wstring location{};
    std::wstring uninstall{};  // empty: a command naming a program that does not exist
    std::wstring icon{};
  };
  void WritePrograms(const std::vector<Program>& programs);
  // `count` programs "程序 <n>" (keys P00000…) written straight into the machine hive, as an installer-heavy machine
  // has them: sizes and install days spread out, every tenth one big.
  void WriteManyPrograms(int count);
  // A script at C:\App\<key>\un.exe made of these shell lines (no Windows program: it never runs); its command.
  std::wstring WriteScriptUninstaller(const std::wstring& key, const std::string& lines);
  // The demo rule library in the program folder and the leftovers of its two programs on disk (the list's own
  // leftover scan finds them).
  void WriteLeftovers();
  // Where the demo leftovers keep their settings, on the host.
  static std::string LeftoverSettingsHost();

  std::unique_ptr<kit::test::RealDisplay> display_;
  std::unique_ptr<kit::DefaultSkinHarness> harness_;
  SkinArchive archive_;
  std::unique_ptr<kit::ArchiveImageSource> source_;
  std::unique_ptr<kit::ImageCache> images_;
  PageForm* form_ = nullptr;
  HWND form_hwnd_ = nullptr;
  std::unique_ptr<kit::test::Driver> driver_;
  kit::test::RealDriver* real_driver_ = nullptr;  // the driver, when it is a real one
  std::function<void(ui::CPoint)> click_at_;
  std::function<void(ui::CPoint)> move_to_;
};

}  // namespace uninstall_page_test
