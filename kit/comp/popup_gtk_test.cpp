// Pop-ups on real GTK windows under Xvfb (no window manager, so positions are exact), driven by real pointer input
// through the X server: a combo's drop-down chosen with a click, a menu dismissed by a press on the window below.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kit/comp/menu_wnd.h"
#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/ui/combo.h"
#include "kit/ui/list_box.h"
#include "kit/ui/scroll_bar.h"
#include "kit/ui/ui_test_support.h"
#include "kit/windows/combo_drop_wnd.h"
#include "kit/windows/gtk_host.h"
#include "kit/windows/gtk_host_factory.h"
#include "kit/windows/real_driver.h"

// Xlib's macros (None, Bool, True…) would clash with the headers above: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace nim_comp {
namespace {

using namespace std::chrono_literals;
constexpr auto kBound = 10s;

class PopupOwnerForm : public ui::WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"PopupOwnerForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"popup_owner.xml"; }
};

class ListForm : public ui::WindowImplBase {
 protected:
  std::wstring GetWindowClassName() const override { return L"ListForm"; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override { return L"list_form.xml"; }
};

// Real pointer input: the X server routes it, grabs included, as it would a user's.
void MovePointer(ui::CPoint screen) {
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(x, -1, screen.x, screen.y, CurrentTime);
  XFlush(x);
}
void PressButton(bool down) {
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
  XFlush(x);
}

// The server's word rather than GDK's bookkeeping: a second client's grab fails while this process holds one.
bool ServerHoldsAGrab() {
  std::unique_ptr<Display, int (*)(Display*)> other(XOpenDisplay(nullptr), XCloseDisplay);
  if (!other) return false;
  const int result = XGrabPointer(other.get(), DefaultRootWindow(other.get()), False, ButtonPressMask, GrabModeAsync,
                                  GrabModeAsync, None, None, CurrentTime);
  if (result == GrabSuccess) XUngrabPointer(other.get(), CurrentTime);
  return result == AlreadyGrabbed;
}

class PopupGtkTest : public ui::KitUiTest {
 protected:
  static void SetUpTestSuite() {
    setenv("NO_AT_BRIDGE", "1", 1);
    gdk_set_allowed_backends("x11");
    display_ok_ = gtk_init_check(nullptr, nullptr);
    if (display_ok_) {
      int event = 0, error = 0, major = 0, minor = 0;
      xtest_ok_ = XTestQueryExtension(gdk_x11_display_get_xdisplay(gdk_display_get_default()), &event, &error,
                                      &major, &minor);
    }
  }
  void SetUp() override {
    ASSERT_TRUE(display_ok_) << "no X display";
    ASSERT_TRUE(xtest_ok_) << "the X server has no XTEST extension";
    KitUiTest::SetUp();
    ui::GlobalManager::SetTextMeasurer(std::make_shared<kit::PangoTextMeasurer>());
    skin_files_[L"cef/popup_owner.xml"] = R"(<Window size="300,200" shadowattached="false"><VBox name="root"
        bkcolor="#fff4f8fc" padding="20,20,20,20" childmargin="20">
        <Combo name="combo" width="120" height="30" bkcolor="#ffffffff" bordersize="1" bordercolor="#ffb0c4de"/>
        <Button name="below" width="200" height="60" bkcolor="#ff2a9d4b" text="下面的按钮"/>
      </VBox></Window>)";
    skin_files_[L"menu/menu.xml"] = R"(<Window size="100,60"><ListBox width="auto" height="auto" bkcolor="#ffffffff">
        <MenuElement name="setting" text="设置" width="100" height="30"/>
        <MenuElement name="about" text="关于" width="100" height="30"/>
      </ListBox></Window>)";
    loop_ = std::make_unique<nbase::MessageLoop>(nbase::LoopContext::kProcessDefault);
    kit::SetWindowHostFactory(kit::MakeGtkHostFactory());
    form_ = new PopupOwnerForm();  // the kit owns it once created
    form_hwnd_ = form_->Create(nullptr, L"owner", WS_POPUP, 0, true, {kFormAt.x, kFormAt.y, kFormAt.x + 300,
                                                                       kFormAt.y + 200});
    ASSERT_NE(form_hwnd_, nullptr);
    form_->ShowWindow(true, true);
    form_->GetRoot()->AttachBubbledEvent(ui::kEventSelect, [this](const ui::EventArgs& e) {
      selects_.push_back({static_cast<int>(e.wParam), static_cast<int>(e.lParam)});
      return true;
    });
    form_->FindControl(L"below")->AttachClick([this](const ui::EventArgs&) {
      ++below_clicks_;
      return true;
    });
    // No wait for the owner's activation: GTK may report it after the pop-up has opened, and that late report must
    // not take the pop-up down.
    ASSERT_NE(dynamic_cast<kit::GtkHost*>(form_->GetHost()), nullptr);
    ASSERT_TRUE(loop_->RunUntil([&] { return IsOnScreen(form_); }, kBound)) << "the owner never showed";
    ExpectXShowsItsPaint(form_);
  }
  // X shows the window as the kit paints it (a driver checks that as it starts).
  static void ExpectXShowsItsPaint(ui::WindowImplBase* window) { kit::test::RealDriver shown(window); }
  void TearDown() override {
    MovePointer({5, 5});
    if (ui::WindowImplBase* form = ui::WindowImplBase::FromHandle(form_hwnd_)) form->Close();
    if (loop_) loop_->RunUntilIdle();
    loop_.reset();
    kit::SetWindowHostFactory(nullptr);
    KitUiTest::TearDown();
  }

  static bool IsOnScreen(ui::WindowImplBase* window) {
    auto* host = window ? window->GetHost() : nullptr;
    if (!host || !host->IsMapped()) return false;
    GdkWindow* gdk = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t; t = t->next) {
      GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(t->data));
      if (!w || !gdk_window_is_viewable(w)) continue;
      int x = 0, y = 0;
      gdk_window_get_origin(w, &x, &y);
      ui::UiRect r = window->GetWindowRect(true);
      if (x == r.left && y == r.top && gdk_window_get_width(w) == r.Width()) gdk = w;
    }
    g_list_free(toplevels);
    return gdk != nullptr;
  }
  // A control's centre on the screen.
  static ui::CPoint ScreenCentre(ui::WindowImplBase* window, const ui::UiRect& client) {
    ui::UiRect outer = window->GetWindowRect(true);
    return {outer.left + (client.left + client.right) / 2, outer.top + (client.top + client.bottom) / 2};
  }
  void RealClick(ui::CPoint screen) {
    MovePointer(screen);
    loop_->RunUntil([] { return false; }, 50ms);
    PressButton(true);
    loop_->RunUntil([] { return false; }, 50ms);
    PressButton(false);
  }
  static ui::ComboDropWnd* OpenDrop() {
    return dynamic_cast<ui::ComboDropWnd*>(
        ui::WindowImplBase::FromHandle(kit::FindWindow(ui::ComboDropWnd::kClassName, {})));
  }

  // The form's combo with a 30-pixel row for each text; null when the skin has no combo.
  ui::Combo* FillCombo(std::initializer_list<const wchar_t*> texts) {
    auto* combo = dynamic_cast<ui::Combo*>(form_->FindControl(L"combo"));
    if (!combo) return nullptr;
    for (const wchar_t* text : texts) {
      auto* item = new ui::ListContainerElement();
      item->SetText(text);
      item->SetFixedHeight(30);
      item->SetAttribute(L"bkcolor", L"#ffffffff");
      item->SetAttribute(L"selectedcolor", L"#ffcfe3ff");
      combo->Add(item);
    }
    return combo;
  }

  static constexpr ui::CPoint kFormAt{200, 150};
  static inline bool display_ok_ = false;
  static inline bool xtest_ok_ = false;
  std::unique_ptr<nbase::MessageLoop> loop_;
  PopupOwnerForm* form_ = nullptr;
  HWND form_hwnd_ = nullptr;
  std::vector<std::pair<int, int>> selects_;
  int below_clicks_ = 0;
};

TEST_F(PopupGtkTest, AComboItemChosenWithARealClick) {
  ui::Combo* combo = FillCombo({L"QQ", L"电话", L"微信"});
  ASSERT_NE(combo, nullptr);
  combo->SelectItem(0);
  form_->ArrangeNow();

  RealClick(ScreenCentre(form_, combo->GetPos()));
  ui::ComboDropWnd* drop = nullptr;
  ASSERT_TRUE(loop_->RunUntil([&] { return (drop = OpenDrop()) && IsOnScreen(drop); }, kBound))
      << "no drop-down showed";
  EXPECT_EQ(drop->GetWindowRect(true).top, form_->GetWindowRect(true).top + combo->GetPos().bottom)
      << "right under the combo";
  drop->ArrangeNow();
  ExpectXShowsItsPaint(drop);
  ui::UiRect row = drop->GetList()->GetItemAt(2)->GetPos();
  RealClick(ScreenCentre(drop, row));
  ASSERT_TRUE(loop_->RunUntil([&] { return OpenDrop() == nullptr; }, kBound)) << "the drop-down stayed open";
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->GetText(), L"微信");
  ASSERT_EQ(selects_.size(), 1u);
  EXPECT_EQ(selects_[0], std::make_pair(2, 0)) << "select with the new index and the old one";
}

TEST_F(PopupGtkTest, AMenuClosesOnAPressOnTheWindowBelowWhichSeesNoClick) {
  ui::UiRect below = form_->FindControl(L"below")->GetPos();
  ui::CPoint below_on_screen = ScreenCentre(form_, below);
  auto* menu = new CMenuWnd(form_hwnd_);  // the kit owns it after Init
  ASSERT_TRUE(menu->Init(L"menu.xml", {kFormAt.x + 20, kFormAt.y + 20}));
  HWND menu_hwnd = menu->GetHWND();
  ASSERT_TRUE(loop_->RunUntil(
      [&] { return ui::WindowImplBase::FromHandle(menu_hwnd) == menu && IsOnScreen(menu); }, kBound))
      << "the menu never showed (open: " << (ui::WindowImplBase::FromHandle(menu_hwnd) != nullptr) << ")";
  ASSERT_FALSE(menu->GetWindowRect(true).Contains(below_on_screen)) << "the press must land outside the menu";
  ExpectXShowsItsPaint(menu);

  RealClick(below_on_screen);
  EXPECT_TRUE(loop_->RunUntil([&] { return ui::WindowImplBase::FromHandle(menu_hwnd) == nullptr; }, kBound))
      << "the menu stayed open";
  loop_->RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(below_clicks_, 0) << "the press that closed the menu also clicked the window below";

  // The same click with no menu open does reach the button: the zero above is the menu's doing.
  RealClick(below_on_screen);
  EXPECT_TRUE(loop_->RunUntil([&] { return below_clicks_ == 1; }, kBound));
}

// Two pop-ups of the process that want the pointer: when the older one goes, the newer one keeps its grab, so a
// press elsewhere still only closes it and never reaches the window below.
TEST_F(PopupGtkTest, AMenuClosingLeavesTheDropDownsGrab) {
  ui::Combo* combo = FillCombo({L"QQ", L"电话", L"微信"});
  ASSERT_NE(combo, nullptr);
  combo->SelectItem(0);
  form_->ArrangeNow();
  ui::UiRect below = form_->FindControl(L"below")->GetPos();
  below.left = below.right - 30;  // the button's right end: clear of the drop-down under the combo
  ui::CPoint below_on_screen = ScreenCentre(form_, below);
  auto* menu = new CMenuWnd(form_hwnd_);
  ASSERT_TRUE(menu->Init(L"menu.xml", {kFormAt.x + 200, kFormAt.y + 20}));
  HWND menu_hwnd = menu->GetHWND();
  ASSERT_TRUE(loop_->RunUntil([&] { return ui::WindowImplBase::FromHandle(menu_hwnd) == menu && IsOnScreen(menu); },
                              kBound));
  // Code opens the drop-down while the menu is up (a menu command, a timer); then the menu goes.
  combo->Activate();
  ui::ComboDropWnd* drop = nullptr;
  ASSERT_TRUE(loop_->RunUntil([&] { return (drop = OpenDrop()) && IsOnScreen(drop); }, kBound));
  if (ui::WindowImplBase* m = ui::WindowImplBase::FromHandle(menu_hwnd)) m->Close();
  ASSERT_TRUE(loop_->RunUntil([&] { return ui::WindowImplBase::FromHandle(menu_hwnd) == nullptr; }, kBound));
  loop_->RunUntil([] { return false; }, 200ms);
  ASSERT_NE(OpenDrop(), nullptr) << "the drop-down must still be open";
  EXPECT_TRUE(ServerHoldsAGrab()) << "the open drop-down lost its pointer grab";
  ASSERT_FALSE(OpenDrop()->GetWindowRect(true).Contains(below_on_screen));
  RealClick(below_on_screen);
  ASSERT_TRUE(loop_->RunUntil([&] { return OpenDrop() == nullptr; }, kBound)) << "the drop-down stayed open";
  loop_->RunUntil([] { return false; }, 300ms);
  EXPECT_EQ(below_clicks_, 0) << "the press that should only close the drop-down clicked the window below";
}

// A window moved from outside the kit (the window manager ends a caption drag with a move): pop-ups placed from
// the window's position open beside where the window is now, not where it was.
TEST_F(PopupGtkTest, PopUpsFollowAWindowMovedFromOutside) {
  ui::Combo* combo = FillCombo({L"QQ", L"电话"});
  ASSERT_NE(combo, nullptr);
  form_->ArrangeNow();
  auto* host = dynamic_cast<kit::GtkHost*>(form_->GetHost());
  ASSERT_NE(host, nullptr);
  constexpr ui::CPoint kMovedTo{600, 400};
  gtk_window_move(GTK_WINDOW(host->toplevel()), kMovedTo.x, kMovedTo.y);
  ASSERT_TRUE(loop_->RunUntil(
      [&] {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(host->toplevel()), &x, &y);
        return x == kMovedTo.x && y == kMovedTo.y && host->GetOuterRect().left == kMovedTo.x;
      },
      kBound))
      << "the window never moved";
  EXPECT_EQ(form_->GetWindowRect(true).left, kMovedTo.x) << "the kit still believes the old position";
  EXPECT_EQ(form_->GetWindowRect(true).top, kMovedTo.y) << "the kit still believes the old position";

  // The tooltip goes below-right of the pointer, which is given in client pixels.
  form_->ShowToolTip(L"提示", {50, 40});
  kit::GtkToolTipWindow* tip = host->tool_tip();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(loop_->RunUntil([&] { return tip->IsShown(); }, kBound));
  int tip_x = 0, tip_y = 0;
  gtk_window_get_position(GTK_WINDOW(tip->toplevel()), &tip_x, &tip_y);
  EXPECT_EQ(tip_x, kMovedTo.x + 50) << "the tooltip went beside the old place";
  EXPECT_GT(tip_y, kMovedTo.y + 40) << "the tooltip went beside the old place";
  form_->HideToolTip();

  combo->Activate();
  ui::ComboDropWnd* drop = nullptr;
  ASSERT_TRUE(loop_->RunUntil([&] { return (drop = OpenDrop()) && drop->IsWindowVisible(); }, kBound));
  EXPECT_EQ(drop->GetWindowRect(true).left, kMovedTo.x + combo->GetPos().left) << "the drop-down opened elsewhere";
  EXPECT_EQ(drop->GetWindowRect(true).top, kMovedTo.y + combo->GetPos().bottom) << "the drop-down opened elsewhere";
}

// The X server drops a grab by itself when its window goes off screen behind the kit's back (the window manager
// unmapping it); the host must not go on believing it holds the grab, or it would never take it again.
TEST_F(PopupGtkTest, AGrabTheServerDroppedIsTakenAgainOnTheNextMap) {
  auto* host = dynamic_cast<kit::GtkHost*>(form_->GetHost());
  ASSERT_NE(host, nullptr);
  auto grabbed = [] { return ServerHoldsAGrab(); };
  host->SetPointerGrab(true);
  ASSERT_TRUE(loop_->RunUntil(grabbed, kBound)) << "no grab at all";
  gtk_widget_hide(host->toplevel());
  ASSERT_TRUE(loop_->RunUntil([&] { return !grabbed(); }, kBound));
  gtk_widget_show(host->toplevel());
  EXPECT_TRUE(loop_->RunUntil(grabbed, kBound)) << "the window came back without its grab";
  host->SetPointerGrab(false);
  EXPECT_TRUE(loop_->RunUntil([&] { return !grabbed(); }, kBound)) << "the grab outlived the last host wanting it";
}

// A press on a list's scrollbar whose release another window took (a menu grabbed the pointer in the middle of the
// drag): once the pointer is back over the list with no button held, moving it scrolls nothing.
TEST_F(PopupGtkTest, AScrollbarDragWhoseReleaseWentElsewhereEnds) {
  skin_files_[L"cef/list_form.xml"] = R"(<Window size="200,100" shadowattached="false"><ListBox name="list">
      <ListContainerElement height="20"/><ListContainerElement height="20"/><ListContainerElement height="20"/>
      <ListContainerElement height="20"/><ListContainerElement height="20"/><ListContainerElement height="20"/>
      <ListContainerElement height="20"/><ListContainerElement height="20"/><ListContainerElement height="20"/>
      <ListContainerElement height="20"/></ListBox></Window>)";
  auto* form = new ListForm();  // the kit owns it once created
  constexpr ui::CPoint kListAt{700, 150};
  HWND list_hwnd = form->Create(nullptr, L"list", WS_POPUP, 0, true, {kListAt.x, kListAt.y, kListAt.x + 200,
                                                                      kListAt.y + 100});
  ASSERT_NE(list_hwnd, nullptr);
  form->ShowWindow(true, false);
  ASSERT_TRUE(loop_->RunUntil([&] { return IsOnScreen(form); }, kBound));
  ExpectXShowsItsPaint(form);
  auto* list = dynamic_cast<ui::ListBox*>(form->FindControl(L"list"));
  ASSERT_NE(list, nullptr);
  ui::ScrollBar* bar = list->GetScrollBar();
  const ui::CPoint thumb = ScreenCentre(form, bar->GetThumbRect());

  MovePointer(thumb);
  loop_->RunUntil([] { return false; }, 50ms);
  PressButton(true);
  ASSERT_TRUE(loop_->RunUntil([&] { return bar->IsDragging(); }, kBound)) << "the press never reached the bar";
  MovePointer({thumb.x, thumb.y + 10});
  ASSERT_TRUE(loop_->RunUntil([&] { return list->GetScrollPosY() == 20; }, kBound)) << "the drag never scrolled";

  auto* menu = new CMenuWnd(form_hwnd_);
  ASSERT_TRUE(menu->Init(L"menu.xml", {kFormAt.x + 20, kFormAt.y + 20}));
  HWND menu_hwnd = menu->GetHWND();
  ASSERT_TRUE(loop_->RunUntil([&] { return ui::WindowImplBase::FromHandle(menu_hwnd) == menu && IsOnScreen(menu); },
                              kBound));
  PressButton(false);  // the menu holds the pointer: the release is its
  loop_->RunUntil([] { return false; }, 100ms);
  if (ui::WindowImplBase* m = ui::WindowImplBase::FromHandle(menu_hwnd)) m->Close();
  ASSERT_TRUE(loop_->RunUntil([&] { return ui::WindowImplBase::FromHandle(menu_hwnd) == nullptr; }, kBound));

  MovePointer({thumb.x, thumb.y + 20});
  MovePointer({thumb.x, thumb.y + 30});
  EXPECT_TRUE(loop_->RunUntil([&] { return !bar->IsDragging(); }, kBound)) << "the drag outlived its button";
  loop_->RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(list->GetScrollPosY(), 20) << "moves with no button held went on scrolling";
  form->Close();
}

}  // namespace
}  // namespace nim_comp
