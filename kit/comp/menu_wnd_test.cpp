/*
 * These tests check CMenuWnd over a real owner window, with skins served from the test's skin map.
 * They cover where the menu lands against per-monitor work areas, how a hidden row behaves, which
 * events close the menu, its window class and owner, and whether the program's own menu skin
 * builds. Open keeps each menu's handle because the kit owns the menu after Init. Whether the menu
 * is still open is therefore asked of the kit by handle, never through the pointer. Each action is
 * followed by Settle before anything is checked.
 */
#include "kit/comp/menu_wnd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kit/comp/comp_test_support.h"
#include "kit/messages/window_messages.h"
#include "kit/windows/test_driver.h"

namespace nim_comp {
namespace {

// Three rows of 30; the middle one hidden, as a menu hides a command that does not apply.
constexpr char kMenuSkin[] = R"(<Window size="100,60"><ListBox width="auto" height="auto">
    <MenuElement name="setting" text="设置" width="100" height="30"/>
    <MenuElement name="update" text="检查更新" width="100" height="30" visible="false"/>
    <MenuElement name="about" text="关于" width="100" height="30"/>
  </ListBox></Window>)";

class MenuTest : public CompTest {
 protected:
  void SetUp() override {
    CompTest::SetUp();
    // The menu loads its skin from the "menu" folder, so the key carries that prefix.
    skin_files_[L"menu/menu.xml"] = kMenuSkin;
    owner_ = OpenOwner({200, 200, 600, 500});
    ASSERT_NE(owner_, nullptr);
  }
  CMenuWnd* Open(ui::CPoint at) {
    // There is no matching delete. On success the kit owns the menu; on failure Init has already
    // deleted it, so returning nullptr leaks nothing.
    auto* menu = new CMenuWnd(owner_);  // the kit owns it after Init
    if (!menu->Init(L"menu.xml", at)) return nullptr;
    hwnd_ = menu->GetHWND();
    return menu;
  }
  // Looks the window up by its saved handle, because the menu object must not be touched once it
  // may have closed.
  bool MenuAlive() const { return ui::WindowImplBase::FromHandle(hwnd_) != nullptr; }
  // Counts each row's clicks.
  void CountClicks(CMenuWnd* menu) {
    for (const wchar_t* name : {L"setting", L"update", L"about"}) {
      ui::Control* row = menu->FindControl(name);
      ASSERT_NE(row, nullptr) << "no menu row named " << testing::PrintToString(std::wstring(name));
      // The hidden row gets a handler too, so a test can prove that it never fires.
      row->AttachClick([this, name](const ui::EventArgs&) {
        ++clicks_[name];
        return true;
      });
    }
  }

  HWND owner_ = nullptr;
  HWND hwnd_ = nullptr;
  std::map<std::wstring, int> clicks_;
};

struct PlacementCase {
  const char* what;
  ui::CPoint anchor;
  ui::CPoint content_top_left;
};

TEST_F(MenuTest, ContentStartsAtTheAnchorAndStaysInsideThatMonitorsWorkArea) {
  // The menu's content is 100x60, since the hidden row takes no space. PlaceAt clamps against the
  // work area holding the anchor. For example, anchor x 1900 gives min(1900, 1920-100) = 1820, and
  // y 1020 gives min(1020, 1040-60) = 980. On the second monitor, 3830 gives 3840-100 = 3740,
  // while 1925 stays because it is at or above that monitor's left edge of 1920.
  ui::SetMonitorWorkAreas({{0, 0, 1920, 1040}, {1920, 0, 3840, 1040}});
  const PlacementCase cases[] = {
      {"room everywhere", {300, 400}, {300, 400}},
      {"near the right edge", {1900, 400}, {1820, 400}},
      {"near the bottom edge", {300, 1020}, {300, 980}},
      {"in the bottom right corner", {1919, 1039}, {1820, 980}},
      {"right edge of the second monitor", {3830, 10}, {3740, 10}},
      {"left part of the second monitor stays on it", {1925, 500}, {1925, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMenuWnd* menu = Open(c.anchor);
    ASSERT_NE(menu, nullptr);
    ui::UiRect content = menu->GetWindowRect(false);
    EXPECT_EQ(content.left, c.content_top_left.x);
    EXPECT_EQ(content.top, c.content_top_left.y);
    EXPECT_TRUE(menu->IsWindowVisible());
    // Each case closes its menu and settles, so only one menu is open at a time.
    menu->Close();
    Settle();
  }
}

TEST_F(MenuTest, HiddenRowTakesNoSpaceAndCannotBeChosen) {
  CMenuWnd* menu = Open({300, 400});
  ASSERT_NE(menu, nullptr);
  ASSERT_NO_FATAL_FAILURE(CountClicks(menu));
  Settle();
  kit::test::Driver driver(menu);
  // The hidden row takes no space: the second slot holds "about".
  EXPECT_EQ(driver.RelativeRect(menu->GetRoot(), L"about"), (ui::UiRect{0, 30, 100, 60}));
  // MenuElement::Activate returns at once for a row that is not visible, so no handler runs and no
  // Close is requested.
  menu->FindControl(L"update")->Activate();  // a keyboard or programmatic choice of the hidden row
  Settle();
  EXPECT_EQ(clicks_[L"update"], 0);
  EXPECT_TRUE(MenuAlive()) << "choosing a hidden row must not close the menu";
  driver.Click(L"about");
  Settle();
  EXPECT_EQ(clicks_[L"update"], 0);
  EXPECT_EQ(clicks_[L"about"], 1);
}

struct CloseCase {
  const char* what;
  void (*act)(CMenuWnd* menu, HWND owner);
  bool closes;
  int setting_clicks;
};

TEST_F(MenuTest, WhatClosesTheMenu) {
  // Each case runs on a fresh menu at 300,400. Presses at -40,25 and 500,25 fall outside the
  // 100-wide content, and 3,3 hits the shadow band outside the content rect; IsPressOutside closes
  // the menu for all three. A press inside a row is not outside, and the click only happens on
  // release, so nothing closes.
  const CloseCase cases[] = {
      {"a row's click runs its handler once and closes",
       [](CMenuWnd* menu, HWND) { kit::test::Driver(menu).Click(L"setting"); }, true, 1},
      {"another window taking the focus", [](CMenuWnd*, HWND owner) { ui::SetForegroundWindow(owner); }, true, 0},
      {"Escape", [](CMenuWnd* menu, HWND) { kit::test::Driver(menu).Key(VK_ESCAPE); }, true, 0},
      {"hovering a row", [](CMenuWnd* menu, HWND) { kit::test::Driver(menu).Hover(L"setting"); }, false, 0},
      {"another key", [](CMenuWnd* menu, HWND) { kit::test::Driver(menu).Key('A'); }, false, 0},
      // Under the host's pointer grab a press on any other window arrives here, at a point outside the menu.
      {"a press on another window",
       [](CMenuWnd* menu, HWND) { menu->InjectLeftButtonDown({-40, 25}); menu->InjectLeftButtonUp({-40, 25}); },
       true, 0},
      {"a right press on another window", [](CMenuWnd* menu, HWND) { menu->InjectRightButtonDown({500, 25}); }, true,
       0},
      {"a press on the shadow band", [](CMenuWnd* menu, HWND) { menu->InjectLeftButtonDown({3, 3}); }, true, 0},
      {"a press on a row, before its release",
       [](CMenuWnd* menu, HWND) {
         ui::UiRect row = menu->FindControl(L"setting")->GetPos();
         menu->InjectLeftButtonDown({row.left + 5, row.top + 5});
       },
       false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clicks_.clear();
    CMenuWnd* menu = Open({300, 400});
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(CountClicks(menu));
    Settle();
    c.act(menu, owner_);
    Settle();
    // `closes` is compared with the saved handle's lookup, never with the menu pointer.
    EXPECT_EQ(MenuAlive(), !c.closes);
    EXPECT_EQ(clicks_[L"setting"], c.setting_clicks);
    // A menu that is still open is closed here, so the next case starts with none.
    if (MenuAlive()) {
      menu->Close();
      Settle();
    }
  }
}

TEST_F(MenuTest, IsAToolWindowAboveOthersNamedForFindWindow) {
  CMenuWnd* menu = Open({300, 400});
  ASSERT_NE(menu, nullptr);
  // Both the class name and the window name passed to Create are this string, so FindWindow must
  // match on both.
  EXPECT_EQ(kit::FindWindow(L"NIM_DUILIB_MENU_WINDOW", L"NIM_DUILIB_MENU_WINDOW"), hwnd_);
  EXPECT_EQ(menu->GetOwner(), owner_);
  EXPECT_EQ(ui::GetForegroundWindow(), hwnd_) << "shown with focus";
  menu->Close();
  Settle();
}

TEST_F(MenuTest, TheProgramsMenuSkinBuildsMenuRowsWithTheUpdateRowHidden) {
  // Loads the program's real menu skin and serves it in place of kMenuSkin.
  std::ifstream file(KIT_COMP_SKIN_DIR "/menu/menu.xml", std::ios::binary);
  ASSERT_TRUE(file) << "menu skin missing";
  std::stringstream xml;
  xml << file.rdbuf();
  skin_files_[L"menu/menu.xml"] = xml.str();
  CMenuWnd* menu = Open({300, 400});
  ASSERT_NE(menu, nullptr);
  for (const wchar_t* name : {L"setting", L"help", L"website", L"update", L"about"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    ui::Control* row = menu->FindControl(name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetType(), L"MenuElement");
    // Of the five rows, only "update" is expected to be hidden.
    EXPECT_EQ(row->IsVisible(), std::wstring(name) != L"update");
  }
  menu->Close();
  Settle();
}

}  // namespace
}  // namespace nim_comp
